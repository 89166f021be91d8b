// Inertia probe: passes the texels of the spring displacement that can move a pixel of
// the main program, and discards the others, under an occlusion query.
#pragma once

namespace fx::shaders {

// -- Inertia probe (fieldWidth x fieldHeight) --  In: displacementTex (rg: the spring displacement).  Out: 1 where the texel's length is above the still bound (or not a number); discarded elsewhere.
constexpr char kInertiaProbeFS[] = R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D displacementTex;

// The main wrapper leaves its coordinate exactly as it is while the averaged displacement
// is no longer than 0.0015, where its fade begins; every average is a convex combination
// of texels, so texels no longer than this bound cannot move a pixel. The margin below
// 0.0015 covers the rounding of the filtering.
const float kStillBound = 0.0014;

void main()
{
    vec2 d = texelFetch(displacementTex, ivec2(gl_FragCoord.xy), 0).rg;
    // A comparison with NaN is false: such a texel counts as moving.
    if (dot(d, d) <= kStillBound * kStillBound) discard;
    fragColor = vec4(1.0);
}
)glsl";

} // namespace fx::shaders
