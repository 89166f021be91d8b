// The person matte stage's passes around the segmentation network: the picture resized
// into the network's input tensor, the share of it that is keyed, the guided upsampling
// of the network's low-resolution matte to the mask field, and its temporal steadying.
#pragma once

namespace fx::shaders {

// -- Network input (network input size) --  In: inputTexture, maxUV.  Out: rgb the picture over black, 0..1, bilinear; a its alpha (an RGBA32F target).
// The picture is stretched to the tensor (no aspect kept), each tensor texel one
// bilinear tap at its centre. Premultiplied colour is the picture composited over
// black, which is what a camera picture is where it is opaque.
constexpr char kNetworkInputFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
    vec4 c = texture(inputTexture, clamp(uv, 0.0, 1.0) * maxUV);
    fragColor = clamp(c, 0.0, 1.0);
}
)glsl";

// -- Keyed share (1 x 1) --  In: tensorTex (the network input).  Out: r the keyed weight 0..1, g the share of the picture with alpha below 0.5.
// A 64 x 64 grid over the tensor. The weight rises from 0 at half a percent of the
// picture keyed to 1 at two percent, so a stray transparent texel changes nothing and a
// key hovering near the limit blends instead of switching.
constexpr char kKeyedShareFS[] = R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D tensorTex;

void main()
{
    ivec2 size = textureSize(tensorTex, 0);
    float keyed = 0.0;
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 64; ++i) {
            ivec2 t = min((ivec2(i, j) * 2 + 1) * size / 128, size - 1);
            keyed += texelFetch(tensorTex, t, 0).a < 0.5 ? 1.0 : 0.0;
        }
    }
    float share = keyed / 4096.0;
    fragColor = vec4(smoothstep(0.005, 0.02, share), share, 0.0, 1.0);
}
)glsl";

// -- Guided filter coefficients (matte size) --  In: matteTex (r the network's person value), guideTex (the network input: rgb).  Out: rgb a, b of the local linear model matte = a . colour + b (an RGBA32F target).
// Over a window of 5 x 5 matte texels: a = (colour covariance + eps)^-1 x covariance of
// colour and matte, b = mean matte - a . mean colour. The guide is read at the matte
// texels' centres, so it may have another size.
constexpr char kMatteCoefficientsFS[] = R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D matteTex;
uniform sampler2D guideTex;

const int kRadius = 2;
const float kEps = 0.002;

void main()
{
    ivec2 size = textureSize(matteTex, 0);
    ivec2 k = ivec2(gl_FragCoord.xy);
    vec3 sumI = vec3(0.0);
    float sumP = 0.0;
    vec3 sumIP = vec3(0.0);
    vec3 sumII = vec3(0.0); // rr, gg, bb
    vec3 sumIJ = vec3(0.0); // rg, rb, gb
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
            ivec2 t = clamp(k + ivec2(dx, dy), ivec2(0), size - 1);
            float p = clamp(texelFetch(matteTex, t, 0).r, 0.0, 1.0);
            vec3 I = texture(guideTex, (vec2(t) + 0.5) / vec2(size)).rgb;
            sumI += I;
            sumP += p;
            sumIP += I * p;
            sumII += I * I;
            sumIJ += vec3(I.r * I.g, I.r * I.b, I.g * I.b);
        }
    }
    float n = float((2 * kRadius + 1) * (2 * kRadius + 1));
    vec3 mI = sumI / n;
    float mP = sumP / n;
    vec3 cov = sumIP / n - mI * mP;
    vec3 vII = sumII / n - mI * mI + kEps;
    vec3 vIJ = sumIJ / n - vec3(mI.r * mI.g, mI.r * mI.b, mI.g * mI.b);
    mat3 sigma = mat3(vII.x, vIJ.x, vIJ.y, vIJ.x, vII.y, vIJ.z, vIJ.y, vIJ.z, vII.z);
    vec3 a = inverse(sigma) * cov;
    float b = mP - dot(a, mI);
    fragColor = vec4(a, b);
}
)glsl";

// -- Box mean (matte size) --  In: src (the coefficients).  Out: their mean over the same 5 x 5 window.
constexpr char kMatteBoxMeanFS[] = R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D src;

void main()
{
    ivec2 size = textureSize(src, 0);
    ivec2 k = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) sum += texelFetch(src, clamp(k + ivec2(dx, dy), ivec2(0), size - 1), 0);
    fragColor = sum / 25.0;
}
)glsl";

// -- Guided upsampling (field size) --  In: coefTex (mean coefficients), inputTexture, maxUV, fieldTexel.  Out: r the matte, gba the colour under the field texel (an RGBA16F target).
// The colour is the mean of the mask pass's four taps under the texel, over black like
// the network's input; the coefficients are interpolated between matte texels.
constexpr char kMatteUpsampleFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D coefTex;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec3 I = vec3(0.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(-o.x, -o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(o.x, -o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(-o.x, o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(o.x, o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I *= 0.25;
    vec4 ab = texture(coefTex, uv);
    float q = dot(ab.rgb, I) + ab.a;
    // A model fitted to noise can overshoot far; NaN never leaves the pass.
    q = isnan(q) ? 0.0 : clamp(q, 0.0, 1.0);
    fragColor = vec4(q, I);
}
)glsl";

// -- Matte steadying (field size) --  In: curTex, prevTex (r matte, gba colour), amin, warm.  Out: the same layout.
// Where the colour under a texel stays the same, the matte moves by amin per frame, so
// the network's flicker on a still picture is damped; where the colour changes (the
// person moves) or the matte changes wholesale, it is taken at once.
constexpr char kMatteSteadyFS[] = R"glsl(#version 410 core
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
    vec3 d = abs(c.gba - p.gba);
    float change = max(d.r, max(d.g, d.b));
    float k = clamp(amin + smoothstep(0.03, 0.1, change) + smoothstep(0.5, 0.9, abs(c.r - p.r)), 0.0, 1.0);
    fragColor = warm > 0.5 ? vec4(mix(p.r, c.r, k), c.gba) : c;
}
)glsl";

} // namespace fx::shaders
