// Minimal PNG writer (8-bit RGBA, stored deflate blocks): enough for tools to save
// frames without a library dependency.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Writes `rgba` (row 0 at the top) as a PNG file. False when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace tools
