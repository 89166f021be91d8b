// A render: frames from the input through the module into the outputs, with progress.
#pragma once

#include "RenderOptions.h"

namespace render {

// Throws a tool error.
int RunRender(const Options& options);

} // namespace render
