// Debris reach tiles: for each tile of a fixed grid over the picture, two 96-bit sets of
// pieces: those that can show in it (their reach circle meets the tile) and those that
// cast a floor shadow into it. The render pass draws only tiles with pieces and visits
// only those pieces there.
#pragma once

namespace fx::shaders {

// -- Debris reach tiles (2 texels a tile, RGBA32F) --  In: lookTex, tileCount, aspect.  Out: texel (2 x, y) the pieces that show in tile (x, y), texel (2 x + 1, y) those that shade it; pieces 0-23, 24-47, 48-71, 72-95 as 24-bit sets in r, g, b, a.
// Joined behind the version line and kDebrisLookGLSL.
constexpr char kDebrisReachFS[] = R"glsl(
in vec2 uv;
out vec4 fragColor;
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
    vec2 tile = vec2(floor(gl_FragCoord.x * 0.5), floor(gl_FragCoord.y));
    bool shadowSet = mod(floor(gl_FragCoord.x), 2.0) > 0.5;
    vec2 uvMin = tile / tileCount;
    vec2 uvMax = (tile + 1.0) / tileCount;
    vec2 pMin = vec2(uvMin.x * aspect, uvMin.y);
    vec2 pMax = vec2(uvMax.x * aspect, uvMax.y);
    bool inShadowStrip = uvMin.y < kShadowStrip;

    vec4 sets = vec4(0.0);
    for (int word = 0; word < 4; ++word) {
        uint bits = 0u;
        for (int j = 0; j < 24; ++j) {
            int i = word * 24 + j;
            vec4 size = look(kLookSize, i);
            bool touches;
            if (shadowSet) {
                vec4 shadow = look(kLookShadow, i);
                touches = inShadowStrip && shadow.y > 0.0 &&
                    outsideBox(shadow.zw, pMin, pMax).x <= shadowReach(shadow.x) * 1.001 + 1e-5;
            } else {
                vec4 reach = look(kLookReach, i);
                vec2 cp = look(kLookShadow, i).zw;
                touches = segmentToBox(reach.xy, reach.zw, pMin, pMax) <= size.x * 1.001 + 1e-5 &&
                    length(outsideBox(cp, pMin, pMax)) <= size.w * 1.001 + 1e-5;
            }
            if (size.z > 0.0 && touches) bits |= 1u << uint(j);
        }
        sets[word] = float(bits); // below 2^24: exact in a 32-bit float
    }
    fragColor = sets;
}
)glsl";

} // namespace fx::shaders
