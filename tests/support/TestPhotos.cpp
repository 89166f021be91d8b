/*
 * Builds sample picture paths and turns a decoded RGB picture into opaque RGBA with its rows
 * flipped for GL.
 */
#include "TestPhotos.h"

#include "NetworkPictures.h"

namespace testsupport {

std::string OpenCvSamplePath(const std::string& file) { return "/usr/share/doc/opencv-doc/examples/data/" + file; }

Photo LoadPhoto(const std::string& path, std::string* error)
{
    const RgbPicture picture = ReadRgbPicture(path);
    if (picture.width <= 0 || picture.height <= 0) {
        // The caller's string is written only on failure, so after a success it keeps its old
        // text.
        if (error) *error = path + ": not a picture that can be read";
        return {};
    }
    Photo photo;
    photo.width = picture.width;
    photo.height = picture.height;
    photo.rgba.resize(static_cast<size_t>(photo.width) * photo.height * 4);
    // The picture's row 0 is its top; a GL texture's is the bottom.
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            const uint8_t* from = &picture.rgb[(static_cast<size_t>(y) * photo.width + x) * 3];
            // With height 4, y = 0 goes to row 3 and y = 3 to row 0.
            uint8_t* to = &photo.rgba[(static_cast<size_t>(photo.height - 1 - y) * photo.width + x) * 4];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    return photo;
}

} // namespace testsupport
