// A keyed person for frame tests: a textured disc on a transparent ground.
#pragma once

#include "TestHost.h"

#include <cmath>

namespace testsupport {

// width x height input with a disc of radius 0.3 picture heights centred at (cx, 0.5)
// in normalised coordinates; its grey texture gives the flow something to track.
inline HostTexture TexturedDiscAt(int width, int height, double cx)
{
    const double aspect = static_cast<double>(width) / height;
    return HostTexture::FromStraight(width, height, [=](int x, int y) {
        const double dx = ((x + 0.5) / width - cx) * aspect, dy = (y + 0.5) / height - 0.5;
        if (dx * dx + dy * dy > 0.09) return Rgba{0, 0, 0, 0};
        const float s = static_cast<float>(0.5 + 0.4 * std::sin(dx * 40.0) * std::cos(dy * 30.0));
        return Rgba{s, s, s, 1};
    });
}

} // namespace testsupport
