/*
 * Sums section times over the prefixed lines, then divides by their count; other lines go back to
 * the caller.
 */
#include "PassTimes.h"

#include <sstream>

namespace render {

PassTimes ParsePassTimes(const std::string& text, std::string& otherLines)
{
    const std::string prefix = "passes ms:";
    PassTimes times;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) {
            otherLines += line + "\n";
            continue;
        }
        std::istringstream fields(line.substr(prefix.size()));
        std::string name;
        double ms = 0.0;
        for (size_t i = 0; fields >> name >> ms; ++i) {
            // Sections are matched by position; the first line to reach one names it.
            if (i == times.sections.size()) times.sections.emplace_back(name, 0.0);
            times.sections[i].second += ms;
        }
        ++times.printouts;
    }
    // Without a printout there are no sections, so nothing divides by zero.
    for (auto& section : times.sections) section.second /= times.printouts;
    return times;
}

} // namespace render
