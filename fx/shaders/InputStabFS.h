// Input stabilisation: smooths the alpha of the keyed input over time. Small alpha
// changes move by amin per frame, large ones are taken at once. The colour is this
// frame's wherever it has some alpha, else the previous one, so fading edges keep it.
#pragma once

namespace fx::shaders {

// -- Input stabilisation (stabilisation size) --  In: inputTexture, prevTex, amin, warm.  Out: premultiplied input with smoothed alpha.
// FX_TEXEL_FOR_TEXEL 1 (the variant for an input of the stabilisation's own size) reads
// both textures texel for texel: the filtered taps land on texel centres there and give
// the texels themselves, at several times the cost on a software rasteriser.
constexpr char kInputStabFS[] = R"glsl(#version 410 core
#define FX_TEXEL_FOR_TEXEL 0
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
#if FX_TEXEL_FOR_TEXEL
    ivec2 t = ivec2(gl_FragCoord.xy);
    vec4 c = texelFetch(inputTexture, t, 0);
    vec4 p = texelFetch(prevTex, t, 0);
#else
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);
#endif
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float a = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
    vec3 col = c.a > 0.02 ? c.rgb / c.a : (p.a > 1e-3 ? p.rgb / p.a : vec3(0.0));
    fragColor = vec4(col * a, a);
}
)glsl";

} // namespace fx::shaders
