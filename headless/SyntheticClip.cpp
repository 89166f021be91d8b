/*
 * Draws a frame by measuring, for each pixel near the figure, the signed distance to the head,
 * torso, arms and legs. The smallest distance decides the coverage, and the part it came from
 * decides the colour. The result depends only on the frame index and the clip's fields, so frames
 * can be made in any order and repeat exactly.
 */
#include "SyntheticClip.h"

#include <algorithm>
#include <cmath>

namespace testsupport {
namespace {

constexpr float kPi = 3.14159265f;

struct Vec2 {
    float x, y;
};

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Signed distance, as in the other shapes: negative inside, zero on the outline, positive outside.
// That lets std::min join shapes into one.
float circle(Vec2 p, Vec2 c, float r) { return length({p.x - c.x, p.y - c.y}) - r; }

// h is the nearest point along a to b, clamped to the segment so the ends are round. The points a
// and b must differ, or the division is by zero.
float capsule(Vec2 p, Vec2 a, Vec2 b, float r)
{
    const Vec2 pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
    const float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0f, 1.0f);
    return length({pa.x - ba.x * h, pa.y - ba.y * h}) - r;
}

// The half size includes the rounding. At the torso's centre q is (-0.075, -0.13), so the result
// is -0.075 - 0.04 = -0.115, the distance to the nearer side.
float roundedBox(Vec2 p, Vec2 c, Vec2 half, float r)
{
    const Vec2 q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
    const Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// Repeatable noise from 0 to 1, both included; the unsigned products wrap by design of the type,
// so large inputs are well defined.
float hash(int x, int y, int t)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
        static_cast<uint32_t>(t) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

} // namespace

std::vector<uint8_t> SyntheticClip::Frame(int index) const
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    const float t = static_cast<float>(index) / fps;
    const float H = static_cast<float>(height);
    const float aspect = static_cast<float>(width) / H;

    // The figure in units of the frame height; x from 0 to aspect.
    const float cx = aspect * (0.5f + 0.28f * std::sin(2.0f * kPi * t / 4.0f));
    // The bob runs twice a second and the swing once, while the walk takes four seconds, so at 30
    // fps frame 120 repeats the pose of frame 0.
    const float bob = 0.01f * std::sin(4.0f * kPi * t);
    const float swing = 0.6f * std::sin(2.0f * kPi * t);
    const Vec2 shoulderL{cx - 0.11f, 0.60f + bob}, shoulderR{cx + 0.11f, 0.60f + bob};
    // Each arm is 0.22 long, at an angle from straight down. The swing has opposite signs, so one
    // hand rises outwards as the other drops.
    const Vec2 handL{shoulderL.x - 0.22f * std::sin(0.5f + swing), shoulderL.y - 0.22f * std::cos(0.5f + swing)};
    const Vec2 handR{shoulderR.x + 0.22f * std::sin(0.5f - swing), shoulderR.y - 0.22f * std::cos(0.5f - swing)};
    const Vec2 hip{cx, 0.28f + bob};

    const float edge = 1.5f / H; // soft key edge, in frame heights
    // Only pixels near the figure can be covered: its arms reach 0.365 to either side of
    // its centre and its head 0.855 up (units of the frame height); a pixel centre more
    // than half an edge outside that stays transparent, so the rest is left as it is.
    const float reach = 0.37f + edge, top = 0.87f + edge;
    const int x0 = std::max(0, static_cast<int>(std::floor((cx - reach) * H))),
              x1 = std::min(width, static_cast<int>(std::ceil((cx + reach) * H)) + 1),
              y1 = std::min(height, static_cast<int>(std::ceil(top * H)) + 1);
    for (int y = 0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Both axes are divided by the height, which keeps circles round at any aspect.
            const Vec2 p{(static_cast<float>(x) + 0.5f) / H, (static_cast<float>(y) + 0.5f) / H};
            const float head = circle(p, {cx, 0.76f + bob}, 0.085f);
            const float torso = roundedBox(p, {cx, 0.45f + bob}, {0.115f, 0.17f}, 0.04f);
            const float arms = std::min(capsule(p, shoulderL, handL, 0.035f), capsule(p, shoulderR, handR, 0.035f));
            const float legs = std::min(capsule(p, hip, {cx - 0.08f - 0.05f * swing, 0.02f}, 0.045f),
                                        capsule(p, hip, {cx + 0.08f + 0.05f * swing, 0.02f}, 0.045f));
            const float d = std::min(std::min(head, torso), std::min(arms, legs));

            // Half covered on the outline, full at half an edge inside and none at half an edge
            // outside; d = edge / 4 gives 0.25.
            float alpha = std::clamp(0.5f - d / edge, 0.0f, 1.0f);
            // Noise touches only partly covered pixels, so the interior stays solid. With 0.06, an
            // alpha of 0.5 lands between 0.44 and 0.56; near the ends it can leave 0..1, hence the
            // second clamp.
            if (alpha > 0.0f && alpha < 1.0f) alpha += (hash(x, y, index) - 0.5f) * 2.0f * edgeNoise;
            alpha = std::clamp(alpha, 0.0f, 1.0f);
            if (alpha <= 0.0f) continue;

            float r, g, b;
            // Exact comparison works because std::min returns one of its arguments unchanged. On a
            // tie the head wins, then the shirt.
            if (d == head) { // skin, lit from the upper left
                const float lit = 0.75f + 0.25f * std::clamp((0.80f - p.y) * -4.0f + (cx - p.x) * 3.0f, -1.0f, 1.0f);
                r = 0.86f * lit, g = 0.66f * lit, b = 0.52f * lit;
            } else if (d == torso || d == arms) { // shirt with horizontal stripes
                // Stripes are 1/30 of the frame height each, 6 rows at height 180, and stay fixed
                // to the frame while the body bobs.
                const bool stripe = std::fmod(p.y * 30.0f, 2.0f) < 1.0f;
                r = stripe ? 0.15f : 0.85f, g = stripe ? 0.30f : 0.85f, b = stripe ? 0.75f : 0.90f;
            } else { // trousers
                r = 0.18f, g = 0.16f, b = 0.20f;
            }
            uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Colour is multiplied by alpha before rounding: blue 0.75 at alpha 0.5 becomes 96,
            // with alpha 128.
            px[0] = static_cast<uint8_t>(std::lround(r * alpha * 255.0f));
            px[1] = static_cast<uint8_t>(std::lround(g * alpha * 255.0f));
            px[2] = static_cast<uint8_t>(std::lround(b * alpha * 255.0f));
            px[3] = static_cast<uint8_t>(std::lround(alpha * 255.0f));
        }
    }
    return rgba;
}

} // namespace testsupport
