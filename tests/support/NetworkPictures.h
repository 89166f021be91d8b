// Pictures in and out of the segmentation network for the tests: photographs read from
// disk (JPEG, PNG; through stb_image), the network's input tensor made from them, and
// mattes written as PNG for a person to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // row by row, row 0 the top
};

// Empty (width 0) when the file cannot be read as a picture.
RgbPicture ReadRgbPicture(const std::string& path);

// The network's input tensor (height x width x 3, values / 255) from a picture, stretched
// over the whole tensor without keeping the aspect (as MediaPipe feeds this network):
// bilinear with half-pixel centres, the source of output pixel d being
// (d + 0.5) * size / outputSize - 0.5, clamped to the edge pixels. A defined, simple resize
// for the tests only; the plugin has its own resize stage.
std::vector<float> NetworkInputFromPicture(const RgbPicture& picture, int height, int width);

// Values 0 .. 1 (clamped) as an 8-bit grey PNG; false when it cannot be written.
bool WriteGreyPng(const std::string& path, const std::vector<float>& values, int width, int height);
// The input tensor (values 0 .. 1) and its matte side by side as an RGB PNG.
bool WriteInputAndMattePng(const std::string& path, const std::vector<float>& inputHWC, const std::vector<float>& matte,
                           int width, int height);

} // namespace testsupport
