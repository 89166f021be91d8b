#include "ClosestName.h"

#include <algorithm>
#include <cctype>

namespace render {
namespace {

std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insert, delete, replace, swap of neighbours) that turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string ClosestName(const std::string& typed, const std::vector<std::string>& candidates)
{
    const std::string key = lowered(typed);
    // A name of one letter ("-q") is too short to guess from.
    if (key.find_first_not_of('-') == std::string::npos || key.size() - key.find_first_not_of('-') < 2) return "";
    // A slip is at most a third of the name's letters, and never more than three.
    const size_t allowed = std::min<size_t>(3, std::max<size_t>(1, key.size() / 3));
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const size_t distance = editDistance(key, lowered(candidate));
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& candidates)
{
    const std::string closest = ClosestName(typed, candidates);
    return closest.empty() ? "" : " (did you mean \"" + closest + "\"?)";
}

} // namespace render
