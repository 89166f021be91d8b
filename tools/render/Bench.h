// --bench: frames per second of the module next to a passthrough copy driven through the
// same host path in the same run, with the module's GPU time per frame section taken from
// its pass-time printout.
#pragma once

#include "RenderOptions.h"

#include <string>
#include <utility>
#include <vector>

namespace render {

// Renders and prints the figures; writes no files. Throws a tool error.
int RunBench(const Options& options);

// Average milliseconds per section over every "passes ms: ..." line in `text`; the other
// lines are returned in `otherLines`.
struct PassTimes {
    std::vector<std::pair<std::string, double>> sections;
    int printouts = 0;
};
PassTimes ParsePassTimes(const std::string& text, std::string& otherLines);

} // namespace render
