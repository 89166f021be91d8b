// Field stabilisation: blends every mask-field channel from the previous field toward
// the current one; small differences move by amin, large ones are taken at once.
#pragma once

namespace fx::shaders {

// -- Field stabilisation (fieldWidth x fieldHeight) --  In: curTex, prevTex, amin, warm.  Out: the stabilised mask field.
constexpr char kFieldStabFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec4 c = texture(curTex, uv);
    vec4 p = texture(prevTex, uv);
    vec4 a = clamp(amin + smoothstep(vec4(0.06), vec4(0.35), abs(c - p)), 0.0, 1.0);
    // A change taken at once is the current value to the bit: a blend by 1 may round the
    // last bit of a 32-bit field apart from it.
    fragColor = warm > 0.5 ? mix(mix(p, c, a), c, greaterThanEqual(a, vec4(1.0))) : c;
}
)glsl";

} // namespace fx::shaders
