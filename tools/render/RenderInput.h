// The render's input as its command line asks for it: the clip of --input (or the
// built-in clip) and the output size of --size, checked against the output's codec.
#pragma once

#include "FrameSource.h"
#include "RenderOptions.h"

#include <memory>

namespace render {

// The input of --input, or the built-in clip without one. Throws a failure.
std::unique_ptr<FrameSource> OpenSource(const Options& options);

// --size, or the input's size within 16 .. 8192 (even for H.264). Throws a tool error.
Size ChooseOutputSize(const Options& options, const FrameSource& source);

} // namespace render
