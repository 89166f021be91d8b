// Photographs as host textures hold them: the pictures with and without people that
// Debian's opencv-doc ships (scripts/setup.sh installs it), read by ReadRgbPicture
// (NetworkPictures.h) and turned into opaque RGBA rows, row 0 at the bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Photo {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // opaque, row 0 at the bottom (as a GL texture holds it)
    bool empty() const { return rgba.empty(); }
};

// The folder of opencv-doc's sample pictures.
std::string OpenCvSamplePath(const std::string& file);

// The picture at `path` (JPEG, PNG, ...), or an empty Photo with `error` set.
Photo LoadPhoto(const std::string& path, std::string* error = nullptr);

} // namespace testsupport
