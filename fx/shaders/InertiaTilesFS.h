// Inertia tiles: which tiles of the output the generic inertia can move. Two small
// passes after the inertia probe: blocks of 8 x 8 displacement texels with any texel
// above the still bound, then for each tile of a fixed grid over the output, whether a
// marked block lies within the reach of the main wrapper's nine taps from some pixel of
// the tile. The main pass draws the tiles so marked with the program that takes the
// taps and all others with its variant without them; a pixel of an unmarked tile reads
// only texels at or below the still bound, so the taps would leave it exactly in place.
#pragma once

namespace fx::shaders {

// -- Inertia blocks (ceil(field / 8)) --  In: displacementTex (rg: the spring displacement).  Out: r 1 where some texel of the 8 x 8 block is above the still bound (or not a number), else 0.
// Joined behind the version line and kInertiaStillBoundGLSL (InertiaPrograms.cpp).
constexpr char kInertiaBlocksFS[] = R"glsl(
out vec4 fragColor;
uniform sampler2D displacementTex;

void main()
{
    ivec2 last = textureSize(displacementTex, 0) - 1;
    ivec2 first = ivec2(gl_FragCoord.xy) * 8;
    float moving = 0.0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            vec2 d = texelFetch(displacementTex, min(first + ivec2(x, y), last), 0).rg;
            // A texel that is not a number counts as moving, as the probe passes it. Asked
            // with isnan: a compiler may fold the negated comparison into its opposite,
            // which NaN fails as well.
            if (any(isnan(d)) || dot(d, d) > kStillBound * kStillBound) moving = 1.0;
        }
    }
    fragColor = vec4(moving, 0.0, 0.0, 1.0);
}
)glsl";

// -- Inertia tiles (tileCount) --  In: blockTex (kInertiaBlocksFS), fieldSize (texels), tileCount, reach (the taps' reach in uv, with margin).  Out: r 1 where the taps can move some pixel of the tile, else 0.
constexpr char kInertiaTilesFS[] = R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D blockTex;
uniform vec2 fieldSize;
uniform vec2 tileCount;
uniform vec2 reach;

void main()
{
    vec2 tile = floor(gl_FragCoord.xy);
    vec2 lo = tile / tileCount - reach;
    vec2 hi = (tile + 1.0) / tileCount + reach;
    // The texels a bilinear tap anywhere in lo..hi reads, held to the field as the
    // texture's edge clamp holds the taps.
    ivec2 last = ivec2(fieldSize) - 1;
    ivec2 t0 = clamp(ivec2(floor(lo * fieldSize - 0.5)), ivec2(0), last);
    ivec2 t1 = clamp(ivec2(floor(hi * fieldSize - 0.5)) + 1, ivec2(0), last);
    ivec2 b0 = t0 / 8;
    ivec2 b1 = t1 / 8;
    float moving = 0.0;
    for (int y = b0.y; y <= b1.y; ++y)
        for (int x = b0.x; x <= b1.x; ++x) moving = max(moving, texelFetch(blockTex, ivec2(x, y), 0).r);
    fragColor = vec4(moving, 0.0, 0.0, 1.0);
}
)glsl";

} // namespace fx::shaders
