#include "FramePattern.h"

#include <cctype>
#include <string>

namespace render {
namespace {

struct Field {
    size_t begin = std::string::npos; // index of '%'
    size_t end = 0;                   // one past 'd'
    int width = 0;
};

// The one number field of the pattern, or a field with begin npos when there is none or
// more than one.
Field findField(const std::string& path)
{
    Field field;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') continue;
        if (field.begin != std::string::npos) return Field{};
        size_t j = i + 1;
        while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
        const std::string digits = path.substr(i + 1, j - i - 1);
        if (j >= path.size() || path[j] != 'd' || digits.size() > 2) return Field{};
        if (!digits.empty() && (digits[0] != '0' || std::stoi(digits) > 9)) return Field{};
        field = {i, j + 1, digits.empty() ? 0 : std::stoi(digits)};
        i = j;
    }
    return field;
}

} // namespace

bool IsFramePattern(const std::string& path) { return findField(path).begin != std::string::npos; }

std::string FramePath(const std::string& pattern, long number)
{
    const Field field = findField(pattern);
    std::string digits = std::to_string(number < 0 ? -number : number);
    if (static_cast<int>(digits.size()) < field.width) digits.insert(0, field.width - digits.size(), '0');
    if (number < 0) digits.insert(0, 1, '-');
    return pattern.substr(0, field.begin) + digits + pattern.substr(field.end);
}

} // namespace render
