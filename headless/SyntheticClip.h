// The built-in clip: a keyed figure of a person (head, striped shirt, swinging arms,
// legs) walking from side to side on a transparent background, with a little key
// noise at its edge. Made procedurally, so tests, tools and benchmarks need no files.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct SyntheticClip {
    int width = 320;
    int height = 180;
    float fps = 30.0f;
    // Alpha noise amplitude at the outline, as a keyer would leave it (0 = clean key).
    float edgeNoise = 0.06f;

    // Premultiplied RGBA8 of frame `index`, row 0 at the bottom (GL order).
    std::vector<uint8_t> Frame(int index) const;
};

} // namespace testsupport
