// Inertia probe: passes the texels of the spring displacement that can move a pixel of
// the main program, and discards the others, under an occlusion query.
#pragma once

namespace fx::shaders {

// -- Inertia probe (fieldWidth x fieldHeight) --  In: displacementTex (rg: the spring displacement).  Out: 1 where the texel's length is above the still bound (or not a number); discarded elsewhere.
// Joined behind the version line and kInertiaStillBoundGLSL (InertiaPrograms.cpp).
constexpr char kInertiaProbeFS[] = R"glsl(
out vec4 fragColor;
uniform sampler2D displacementTex;

void main()
{
    vec2 d = texelFetch(displacementTex, ivec2(gl_FragCoord.xy), 0).rg;
    // A comparison with NaN is false: such a texel counts as moving.
    if (dot(d, d) <= kStillBound * kStillBound) discard;
    fragColor = vec4(1.0);
}
)glsl";

} // namespace fx::shaders
