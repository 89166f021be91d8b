#include "TestPhotos.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace testsupport {

std::string OpenCvSamplePath(const std::string& file) { return "/usr/share/doc/opencv-doc/examples/data/" + file; }

Photo LoadPhoto(const std::string& path, std::string* error)
{
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        if (error) *error = path + ": " + stbi_failure_reason();
        return {};
    }
    Photo photo;
    photo.width = width;
    photo.height = height;
    photo.rgba.resize(static_cast<size_t>(width) * height * 4);
    // stb's row 0 is the top; a GL texture's is the bottom.
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&photo.rgba[static_cast<size_t>(height - 1 - y) * row], pixels + static_cast<size_t>(y) * row, row);
    stbi_image_free(pixels);
    for (size_t i = 3; i < photo.rgba.size(); i += 4) photo.rgba[i] = 255;
    return photo;
}

} // namespace testsupport
