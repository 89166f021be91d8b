// Reading back what a frame drew: one pixel of a float read-back.
#pragma once

#include "TestHost.h"

#include <vector>

namespace testsupport {

// Pixel (x, y) (row 0 at the bottom) of RGBA floats `width` pixels wide.
inline Rgba At(const std::vector<float>& pixels, int width, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

} // namespace testsupport
