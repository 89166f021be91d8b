// Motion pass: compares this frame's luma with the luma it stored last frame and keeps
// a trail that diffuses outward while it fades.
#pragma once

#include "fx/shaders/ExactBilinearGLSL.h"

#include <string>

namespace fx::shaders {

// -- Motion field (fieldWidth x fieldHeight) --  In: inputTexture, prevTex, maxUV, fieldTexel, sens, decay, warm.  Out: r trail, g raw, b luma, a 1.
// The luma taps read the input as the mask pass does: exact bilinear, the visible part only.
inline const std::string kMotionFS = std::string(R"glsl(#version 410 core
)glsl") + kExactBilinearGLSL + R"glsl(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

// Luma of the colour as stored (premultiplied), the last visible texel `last`.
float lumaAt(vec2 p, ivec2 last)
{
    vec4 c = exactBilinear(inputTexture, clamp(p, 0.0, 1.0) * maxUV, last);
    return dot(c.rgb, vec3(0.299, 0.587, 0.114));
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    ivec2 last = lastVisibleTexel(inputTexture, maxUV);
    float Lc = 0.25 * (lumaAt(uv + vec2(-o.x, -o.y), last) + lumaAt(uv + vec2(o.x, -o.y), last) +
                       lumaAt(uv + vec2(-o.x, o.y), last) + lumaAt(uv + vec2(o.x, o.y), last));
    vec4 p = texture(prevTex, uv);

    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(Lc - p.b)) * warm;

    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
                       texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);

    fragColor = vec4(hist, raw, Lc, 1.0);
}
)glsl";

} // namespace fx::shaders
