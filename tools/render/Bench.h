// --bench: frames per second of the module next to a passthrough copy driven through the
// same host path in the same run, with the module's GPU time per frame section taken from
// its pass-time printout.
#pragma once

#include "RenderOptions.h"

namespace render {

// Renders and prints the figures; writes no files. Throws a tool error.
int RunBench(const Options& options);

} // namespace render
