// File names of numbered frames: "shots/frame_%04d.png" names frame 7 "shots/frame_0007.png".
// The pattern is checked and expanded here, never handed to printf, so a stray "%s" in a
// user's path cannot reach a format function.
#pragma once

#include <string>
#include <vector>

namespace render {

// True when `path` holds exactly one "%d" or "%0Nd" (N up to 9) and no other '%'.
bool IsFramePattern(const std::string& path);

// The pattern with its number field replaced by `number`. Needs IsFramePattern(pattern).
std::string FramePath(const std::string& pattern, long number);

// The numbers of the files that exist now with names of the pattern, in increasing order.
// Needs IsFramePattern(pattern); a number field in a folder name gives none.
std::vector<long> FrameNumbersOnDisk(const std::string& pattern);

// The files that exist now with names of the pattern (frame_0007.png for frame_%04d.png),
// in increasing order of their numbers. Needs IsFramePattern(pattern); a number field in a folder name
// gives none.
std::vector<std::string> FramesOnDisk(const std::string& pattern);

// True when `path` is a name the pattern gives one of its frames, in the same folder
// (spelt alike or not). Needs IsFramePattern(pattern).
bool IsFrameOf(const std::string& pattern, const std::string& path);

} // namespace render
