// Mask pass: condenses the input picture into the person mask field, four input taps
// per field texel. Mode 0 alpha, 1 luma key, 2 full frame (every texel is person),
// 3 the person matte found in the picture (where the picture is keyed, its alpha).
#pragma once

#include "fx/shaders/ExactBilinearGLSL.h"

#include <string>

namespace fx::shaders {

// -- Mask field (fieldWidth x fieldHeight) --  In: inputTexture, maxUV, fieldTexel, maskMode, lumaKey; mode 3: personMatte (field size, r), personKeyed (1 x 1, r the keyed weight).  Out: r mask, g luma x alpha (an RG32F target).
// The taps are exact bilinear (ExactBilinearGLSL.h) and read the visible part only: a
// tap near its border is held to the last visible texel, never blended with what lies
// beyond it in a larger texture.
inline const std::string kMaskFieldFS = std::string(R"glsl(#version 410 core
)glsl") + kExactBilinearGLSL + R"glsl(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
uniform sampler2D personMatte;
uniform sampler2D personKeyed;

void main()
{
    vec2 o = fieldTexel * 0.25;
    ivec2 last = lastVisibleTexel(inputTexture, maxUV);
    int mode = int(clamp(maskMode, -1.0, 8.0) + 0.5);
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    float m = 0.0;
    float l = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec4 c = exactBilinear(inputTexture, clamp(uv + taps[k], 0.0, 1.0) * maxUV, last);
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float y = dot(s, vec3(0.299, 0.587, 0.114));
        float mm = c.a;
        if (mode == 1) {
            // A transparent texel never counts as person, whatever its colour.
            mm = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (c.a >= 1e-4 ? 1.0 : 0.0);
        } else if (mode == 2) {
            mm = 1.0;
        }
        m += mm;
        l += y * c.a;
    }
    if (mode == 3) {
        // The matte, or as far as the picture is keyed, its alpha (the taps' mean).
        float keyed = clamp(texelFetch(personKeyed, ivec2(0), 0).r, 0.0, 1.0);
        // The matte has the field's size: texel for texel.
        float matte = texelFetch(personMatte, ivec2(gl_FragCoord.xy), 0).r;
        m = mix(4.0 * clamp(matte, 0.0, 1.0), m, keyed);
    }
    fragColor = vec4(m * 0.25, l * 0.25, 0.0, 0.0);
}
)glsl";

} // namespace fx::shaders
