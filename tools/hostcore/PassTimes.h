// The module's pass-time printout: with FX_PASS_TIMES set when it loads, it prints the GPU
// milliseconds of its frame sections on standard error every 30 frames, one line each:
// "passes ms: stab 0.123 fields 0.456 ...".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace render {

// Average milliseconds per section over every "passes ms: ..." line in `text`; the other
// lines are returned in `otherLines`.
struct PassTimes {
    std::vector<std::pair<std::string, double>> sections;
    int printouts = 0;
};
PassTimes ParsePassTimes(const std::string& text, std::string& otherLines);

} // namespace render
