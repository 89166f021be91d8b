// Debris reach tiles: for each tile of a fixed grid over the picture, two 96-bit sets of
// pieces: those that can show in it (their reach circle meets the tile) and those that
// cast a floor shadow into it. The render pass draws only tiles with pieces and visits
// only those pieces there.
#pragma once

namespace fx::shaders {

// -- Debris reach tiles (a texel a tile, RGBA32F, two outputs) --  In: lookTex, tileCount, aspect.  Out: 0 the pieces that show in the tile, 1 those that shade it; pieces 0-23, 24-47, 48-71, 72-95 as 24-bit sets in r, g, b, a.
// Joined behind the version line and kDebrisLookGLSL.
constexpr char kDebrisReachFS[] = R"glsl(
in vec2 uv;
layout(location = 0) out vec4 showOut;
layout(location = 1) out vec4 shadeOut;
uniform vec2 tileCount;
uniform float aspect;

vec2 outsideBox(vec2 p, vec2 lo, vec2 hi) { return max(max(lo - p, p - hi), 0.0); }

// Distance between the segment a-b and the box lo-hi: 0 where the segment crosses it,
// else the least of its ends' distances to the box and the corners' to the segment.
float segmentToBox(vec2 a, vec2 b, vec2 lo, vec2 hi)
{
    vec2 d = b - a;
    float t0 = 0.0;
    float t1 = 1.0;
    for (int k = 0; k < 2; ++k) {
        if (abs(d[k]) < 1e-12) {
            if (a[k] < lo[k] || a[k] > hi[k]) t0 = 2.0; // beside this slab all along
        } else {
            float ta = (lo[k] - a[k]) / d[k];
            float tb = (hi[k] - a[k]) / d[k];
            t0 = max(t0, min(ta, tb));
            t1 = min(t1, max(ta, tb));
        }
    }
    if (t0 <= t1) return 0.0;
    float best = min(length(outsideBox(a, lo, hi)), length(outsideBox(b, lo, hi)));
    best = min(best, min(distanceToSegment(lo, a, b), distanceToSegment(hi, a, b)));
    return min(best, min(distanceToSegment(vec2(lo.x, hi.y), a, b), distanceToSegment(vec2(hi.x, lo.y), a, b)));
}

void main()
{
    // The tile in uv and in P space; reaches are widened a little so that float rounding
    // can only add pieces.
    // Both sets of the tile in one fragment: a software rasteriser runs both sides of
    // a branch anyway, so a fragment per set would pay for both tests twice.
    vec2 tile = floor(gl_FragCoord.xy);
    vec2 uvMin = tile / tileCount;
    vec2 uvMax = (tile + 1.0) / tileCount;
    vec2 pMin = vec2(uvMin.x * aspect, uvMin.y);
    vec2 pMax = vec2(uvMax.x * aspect, uvMax.y);
    bool inShadowStrip = uvMin.y < kShadowStrip;

    vec4 showSets = vec4(0.0);
    vec4 shadeSets = vec4(0.0);
    for (int word = 0; word < 4; ++word) {
        uint show = 0u;
        uint shade = 0u;
        for (int j = 0; j < 24; ++j) {
            int i = word * 24 + j;
            vec4 size = look(kLookSize, i);
            vec4 shadow = look(kLookShadow, i);
            vec4 reach = look(kLookReach, i);
            bool alive = size.z > 0.0;
            bool shades = inShadowStrip && shadow.y > 0.0 &&
                outsideBox(shadow.zw, pMin, pMax).x <= shadowReach(shadow.x) * 1.001 + 1e-5;
            bool shows = segmentToBox(reach.xy, reach.zw, pMin, pMax) <= size.x * 1.001 + 1e-5 &&
                length(outsideBox(shadow.zw, pMin, pMax)) <= size.w * 1.001 + 1e-5;
            if (alive && shows) show |= 1u << uint(j);
            if (alive && shades) shade |= 1u << uint(j);
        }
        showSets[word] = float(show); // below 2^24: exact in a 32-bit float
        shadeSets[word] = float(shade);
    }
    showOut = showSets;
    shadeOut = shadeSets;
}
)glsl";

} // namespace fx::shaders
