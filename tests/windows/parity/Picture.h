// An RGBA8 picture as read back from GL (row 0 at the bottom), with the files the DLL
// parity check exchanges between the Linux and the Windows side: PAM for exact bytes,
// PNG for looking at. Plain C++ so that both sides compile it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parity {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // row 0 at the bottom (GL order)

    explicit operator bool() const { return width > 0 && height > 0 && rgba.size() == ByteCount(width, height); }
    static size_t ByteCount(int width, int height) { return static_cast<size_t>(width) * height * 4; }
};

// The picture from RGBA float texels: each channel clamped to 0..1 and rounded to 1/255.
Picture Quantise(int width, int height, const std::vector<float>& texels);

// PAM (P7, RGB_ALPHA, 8 bits), rows top first as the format wants. False when the file
// cannot be written; an empty picture when it cannot be read or is not such a file.
bool WritePam(const std::string& path, const Picture& picture);
Picture ReadPam(const std::string& path);

// PNG (8-bit RGBA, stored deflate blocks), rows top first.
bool WritePng(const std::string& path, const Picture& picture);

// How far two pictures of one size are apart: the share of pixels whose four channels
// all lie within `tolerance` (in 1/255 steps), and the largest difference of any channel.
struct Difference {
    double withinTolerance = 0.0; // 0..1
    int largest = 0;
};
Difference Compare(const Picture& a, const Picture& b, int tolerance);

// Where the pictures differ: per colour channel the larger of its and alpha's |a - b|,
// times `gain`, over opaque alpha.
Picture DifferencePicture(const Picture& a, const Picture& b, int gain);

} // namespace parity
