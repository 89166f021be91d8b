/*
 * Turns a path with one number field into frame names, and file names back into frame numbers,
 * without calling printf. findField supplies the offsets that cut a pattern into prefix, number
 * and suffix. On the way back, the prefix and suffix are stripped, the digits parsed, and the name
 * accepted only if FramePath rebuilds it exactly. Nothing is cached: each call parses the pattern
 * again, and listing frames reads the folder again.
 */
#include "FramePattern.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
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
        // A second '%' of whatever kind voids the field already found, so callers never have to
        // choose between two.
        if (field.begin != std::string::npos) return Field{};
        size_t j = i + 1;
        while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
        const std::string digits = path.substr(i + 1, j - i - 1);
        // This refuses "%%", "%s" and a '%' at the end of the path. The limit of two digits also
        // keeps std::stoi in range.
        if (j >= path.size() || path[j] != 'd' || digits.size() > 2) return Field{};
        // A width needs its leading zero because FramePath pads with zeros only: "%04d" gives
        // width 4, "%4d" is refused, and "%d" gives 0, meaning no padding.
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
    // The width is a minimum: with "%04d", 7 becomes "0007" and 12345 keeps its five digits. The
    // sign is added after the padding and not counted in it, so -7 becomes "-0007".
    if (static_cast<int>(digits.size()) < field.width) digits.insert(0, field.width - digits.size(), '0');
    if (number < 0) digits.insert(0, 1, '-');
    return pattern.substr(0, field.begin) + digits + pattern.substr(field.end);
}

std::vector<long> FrameNumbersOnDisk(const std::string& pattern)
{
    const Field field = findField(pattern);
    const size_t slash = pattern.rfind('/');
    std::vector<long> numbers;
    // Only one folder is read, so the field must lie after the last slash. The prefix length
    // computed below relies on that too.
    if (slash != std::string::npos && slash > field.begin) return numbers;
    const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return numbers;
    const std::string prefix = pattern.substr(folder.size(), field.begin - folder.size());
    const std::string suffix = pattern.substr(field.end);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test must come first. It leaves at least one character for the number, stops
        // prefix and suffix from matching the same characters, and keeps the subtraction for the
        // suffix position from wrapping below zero.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Ten digits are at most 9999999999, which a 64-bit long holds, so strtol does not
        // saturate.
        if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        // The name the pattern gives this number, so "frame_01.png" is not a frame of "frame_%d.png".
        const long number = std::strtol(digits.c_str(), nullptr, 10);
        // With "%04d", "12345" passes but "00123" does not, since 123 is written "0123". One
        // number therefore has one name, and the list holds no duplicates.
        if (FramePath(pattern, number) == folder + name) numbers.push_back(number);
    }
    closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<std::string> FramesOnDisk(const std::string& pattern)
{
    std::vector<std::string> frames;
    for (const long number : FrameNumbersOnDisk(pattern)) frames.push_back(FramePath(pattern, number));
    return frames;
}

bool IsFrameOf(const std::string& pattern, const std::string& path)
{
    const Field field = findField(pattern);
    const size_t slash = pattern.rfind('/');
    if (slash != std::string::npos && slash > field.begin) return false;
    const std::filesystem::path file(path), frames(pattern);
    std::error_code error;
    // Both folders are resolved before comparing, so "./shots" and "shots" match. The weak form
    // also accepts folders that do not exist yet.
    const std::filesystem::path fileFolder = std::filesystem::weakly_canonical(
        file.parent_path().empty() ? "." : file.parent_path(), error);
    const std::filesystem::path framesFolder = std::filesystem::weakly_canonical(
        frames.parent_path().empty() ? "." : frames.parent_path(), error);
    if (error || fileFolder != framesFolder) return false;
    const std::string name = file.filename().string();
    const std::string namePattern = frames.filename().string();
    // The offsets in `field` count from the start of the whole path, so the field is searched
    // again in the bare name: in "shots/frame_%04d.png" it begins at 12, in "frame_%04d.png" at 6.
    const Field nameField = findField(namePattern);
    const std::string prefix = namePattern.substr(0, nameField.begin);
    const std::string suffix = namePattern.substr(nameField.end);
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    return FramePath(namePattern, std::strtol(digits.c_str(), nullptr, 10)) == name;
}

} // namespace render
