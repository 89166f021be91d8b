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
            vec4 reach = look(kLookReach, i);
            vec4 shadow = look(kLookShadow, i);
            vec2 d = max(max(pMin - reach.xy, reach.xy - pMax), 0.0);
            float r = reach.z * 1.001 + 1e-5;
            bool shades = inShadowStrip && shadow.y > 0.0 && d.x <= shadowReach(shadow.x) * 1.001 + 1e-5;
            if (reach.w > 0.0 && (shadowSet ? shades : dot(d, d) <= r * r)) bits |= 1u << uint(j);
        }
        sets[word] = float(bits); // below 2^24: exact in a 32-bit float
    }
    fragColor = sets;
}
)glsl";

} // namespace fx::shaders
