// Checks made before a render writes anything, so that it never destroys a user's file:
// no output may be the input (by any path, symbolic or hard link), even with -y; an
// output that exists, or a folder that holds frames of the output's pattern, is replaced
// only with -y; a read-only file or a folder in the output's place is never replaced.
#pragma once

#include "RenderOptions.h"

namespace render {

// Throws a usage error for an output that exists without -y or that is the input, and a
// failure for one that cannot be replaced.
void GuardOutputs(const Options& options);

} // namespace render
