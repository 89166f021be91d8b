// "Did you mean ...": the known name nearest to a misspelt one, for the messages about an
// unknown option or parameter.
#pragma once

#include <string>
#include <vector>

namespace render {

// The candidate nearest to `typed` (case ignored) when it is close enough to be a slip,
// a few letters off; empty otherwise.
std::string ClosestName(const std::string& typed, const std::vector<std::string>& candidates);

// " (did you mean \"NAME\"?)" for the nearest candidate, or empty.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& candidates);

} // namespace render
