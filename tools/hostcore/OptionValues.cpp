/*
 * Turns the text of option values into checked numbers, sizes and name-value pairs. A number must
 * fill its text to the end and lie within the caller's limits, or a usage error quoting the text
 * is thrown.
 */
#include "OptionValues.h"

#include "ToolError.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace render {

int ParseInt(const std::string& text, const std::string& option, int min, int max)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // An empty text also stops at its terminator, so it needs a test of its own; errno catches
    // numbers too long for a long.
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max)
        throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", not \"" + text + "\"");
    return static_cast<int>(value);
}

double ParseNumber(const std::string& text, const std::string& option, double min, double max)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Overflow comes back as infinity, so the finite test covers it; NaN would slip through both
    // comparisons.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < min || value > max) {
        char range[64];
        std::snprintf(range, sizeof(range), "%g to %g", min, max);
        throw UsageError(option + " needs a number from " + range + ", not \"" + text + "\"");
    }
    return value;
}

Size ParseSize(const std::string& text, const std::string& option)
{
    const size_t x = text.find('x');
    if (x == std::string::npos) throw UsageError(option + " needs WIDTHxHEIGHT, e.g. 1280x720, not \"" + text + "\"");
    // "1280x720x2" splits at the first x, and the height "720x2" is then refused.
    return {ParseInt(text.substr(0, x), option + " width", 16, 8192),
            ParseInt(text.substr(x + 1), option + " height", 16, 8192)};
}

ParameterRequest ParseSet(const std::string& text)
{
    const size_t eq = text.find('=');
    // Only the first = splits, so a value may hold more of them: "A=b=c" gives "b=c".
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        throw UsageError("--set needs Name=Value, e.g. --set Hue=0.6, not \"" + text + "\"");
    return {text.substr(0, eq), text.substr(eq + 1), ""};
}

} // namespace render
