/*
 * Converts between 8-bit image files and the interleaved float arrays, three channels per pixel
 * and rows from the top, that the tests compare or view. Reading decodes a file into bytes, and a
 * separable bilinear resize then turns those bytes into the tensor, with row and column taps
 * worked out once beforehand. Writing goes the other way, each float passing through one clamping
 * conversion before the PNG encoder sees it.
 */
#include "NetworkPictures.h"

#include <algorithm>
#include <cmath>
#include <stb_image.h>
#include <stb_image_write.h>

namespace testsupport {
namespace {

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

struct Tap {
    int i0, i1;
    float f;
};

// Going from 4 to 2 pixels, d = 1 gives 1.5 * 2 - 0.5 = 2.5: pixels 2 and 3, half each. From 2 to
// 4, d = 3 gives 1.25, where both indices become 1 and the fraction has no effect.
std::vector<Tap> Taps(int inSize, int outSize)
{
    std::vector<Tap> taps(static_cast<size_t>(outSize));
    const double scale = static_cast<double>(inSize) / outSize;
    for (int d = 0; d < outSize; ++d) {
        const double src = std::max(0.0, (d + 0.5) * scale - 0.5);
        const int i0 = std::min(static_cast<int>(src), inSize - 1);
        taps[static_cast<size_t>(d)] = {i0, std::min(i0 + 1, inSize - 1), static_cast<float>(src - i0)};
    }
    return taps;
}

} // namespace

RgbPicture ReadRgbPicture(const std::string& path)
{
    RgbPicture picture;
    int channels = 0;
    // The final 3 makes the decoder deliver RGB whatever the file holds; `channels` only receives
    // the file's own count.
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (!pixels) return {};
    picture.rgb.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height * 3);
    stbi_image_free(pixels);
    return picture;
}

// The picture must not be empty, since the taps clamp to its last index.
std::vector<float> NetworkInputFromPicture(const RgbPicture& picture, int height, int width)
{
    std::vector<float> tensor(static_cast<size_t>(height) * width * 3);
    const std::vector<Tap> rows = Taps(picture.height, height), columns = Taps(picture.width, width);
    const auto at = [&](int y, int x, int c) {
        return static_cast<float>(picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c]);
    };
    for (int y = 0; y < height; ++y) {
        const Tap r = rows[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const Tap col = columns[static_cast<size_t>(x)];
            for (int c = 0; c < 3; ++c) {
                const float top = at(r.i0, col.i0, c) * (1 - col.f) + at(r.i0, col.i1, c) * col.f;
                const float bottom = at(r.i1, col.i0, c) * (1 - col.f) + at(r.i1, col.i1, c) * col.f;
                tensor[(static_cast<size_t>(y) * width + x) * 3 + c] = (top * (1 - r.f) + bottom * r.f) / 255.0f;
            }
        }
    }
    return tensor;
}

// `values` must hold at least width * height entries, row by row.
bool WriteGreyPng(const std::string& path, const std::vector<float>& values, int width, int height)
{
    std::vector<uint8_t> bytes(values.size());
    std::transform(values.begin(), values.end(), bytes.begin(), Byte);
    return stbi_write_png(path.c_str(), width, height, 1, bytes.data(), width) != 0;
}

bool WriteInputAndMattePng(const std::string& path, const std::vector<float>& inputHWC, const std::vector<float>& matte,
                           int width, int height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * 2 * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t p = static_cast<size_t>(y) * width + x;
            // Output rows are two pictures wide: with width 4, pixel (2, 1) starts at byte (8 + 2)
            // * 3 = 30 and its matte twin at 42.
            uint8_t* left = &bytes[(static_cast<size_t>(y) * width * 2 + x) * 3];
            uint8_t* right = left + static_cast<size_t>(width) * 3;
            for (int c = 0; c < 3; ++c) {
                left[c] = Byte(inputHWC[p * 3 + static_cast<size_t>(c)]);
                right[c] = Byte(matte[p]);
            }
        }
    }
    return stbi_write_png(path.c_str(), width * 2, height, 3, bytes.data(), width * 2 * 3) != 0;
}

} // namespace testsupport
