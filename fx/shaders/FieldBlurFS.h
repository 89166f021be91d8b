// Separable blur of the mask field, in two draws. Across: the mask (r of the mask pass)
// blurred with a small and a large kernel, and the mask and luma kept as they are, in
// two two-channel targets. Up: both blurs again along the other axis, into the field's
// four channels. Weights are normalised by their own sum, so borders do not darken.
// Every target the kernels read holds two floats a texel: on a software rasteriser such
// a tap costs well under half of a four-channel one.
#pragma once

#include <string>

namespace fx::shaders {

// The two kernels over `src` along `dir` at uv; smallOf and largeOf pick the channel each
// blurs. Small kernel: 9 taps, sigma 2 texels. Large kernel: 15 taps 3 texels apart,
// sigma about 12 texels; its middle three are the small kernel's taps at 0 and +-3
// texels. `centre` is the tap at uv.
// FX_BLUR_WHOLE_TEXELS 1 (every step of `dir` a whole texel: across always, up unless
// the rows were limited) reads the texels themselves, held to the edge as the sampler's
// clamp does: a filtered tap at an interpolated centre picks up a driver-dependent trace
// of the neighbour, and costs more on a software rasteriser.
constexpr char kFieldBlurKernelsGLSL[] = R"glsl(
#ifndef FX_BLUR_WHOLE_TEXELS
#define FX_BLUR_WHOLE_TEXELS 1
#endif
in vec2 uv;
uniform sampler2D src;
uniform vec2 dir;

#if FX_BLUR_WHOLE_TEXELS
vec4 tapAt(float k)
{
    ivec2 size = textureSize(src, 0);
    ivec2 step = ivec2(dir * vec2(size) + 0.5);
    return texelFetch(src, clamp(ivec2(gl_FragCoord.xy) + step * int(k), ivec2(0), size - 1), 0);
}
#else
vec4 tapAt(float k) { return texture(src, uv + dir * k); }
#endif

vec2 blurKernels(out vec4 centre)
{
    vec4 near[9];
    float smallSum = 0.0;
    float smallWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        near[i + 4] = tapAt(float(i));
        float w = exp(-float(i * i) / 8.0);
        smallSum += w * smallOf(near[i + 4]);
        smallWeight += w;
    }

    float largeSum = 0.0;
    float largeWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 s = (i >= -1 && i <= 1) ? near[3 * i + 4] : tapAt(float(i) * 3.0);
        largeSum += w * largeOf(s);
        largeWeight += w;
    }
    centre = near[4];
    return vec2(smallSum / smallWeight, largeSum / largeWeight);
}
)glsl";

// -- Field blur across (fieldWidth x fieldHeight, two RG32F outputs) --  In: src (r mask, g luma x coverage: the mask pass), dir.  Out: 0 r small blur, g large blur of the mask; 1 r mask, g luma x coverage, as they were.
inline const std::string kFieldBlurAcrossFS = std::string(R"glsl(#version 410 core
layout(location = 0) out vec4 blurred;
layout(location = 1) out vec4 kept;
float smallOf(vec4 s) { return s.r; }
float largeOf(vec4 s) { return s.r; }
)glsl") + kFieldBlurKernelsGLSL + R"glsl(
void main()
{
    vec4 c;
    vec2 b = blurKernels(c);
    blurred = vec4(b, 0.0, 0.0);
    kept = vec4(c.rg, 0.0, 0.0);
}
)glsl";

// -- Field blur up (fieldWidth x fieldHeight) --  In: src (r small, g large: the blur across), keptTex (r mask, g luma x coverage), dir.  Out: r mask, g small blur, b large blur, a luma x coverage.
inline const std::string kFieldBlurUpFS = std::string(R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D keptTex;
float smallOf(vec4 s) { return s.r; }
float largeOf(vec4 s) { return s.g; }
)glsl") + kFieldBlurKernelsGLSL + R"glsl(
void main()
{
    vec4 c;
    vec2 b = blurKernels(c);
    vec4 k = texelFetch(keptTex, ivec2(gl_FragCoord.xy), 0);
    fragColor = vec4(k.r, b, k.g);
}
)glsl";

// Full frame (mask mode 2): every mask texel is exactly 1, so each kernel's weighted sum
// equals its own weight sum and both blurs are exactly 1, everywhere. These two take
// their place with one texel each; the mask and luma are copied as the whole blur
// copies them, so the field is the same to the bit.

// -- Field blur across, full frame --  In: src (r mask, g luma x coverage).  Out: 0 r, g 1 (both blurs); 1 r mask, g luma x coverage, as they were.
constexpr char kFieldBlurAcrossFullFrameFS[] = R"glsl(#version 410 core
in vec2 uv;
layout(location = 0) out vec4 blurred;
layout(location = 1) out vec4 kept;
uniform sampler2D src;

void main()
{
    blurred = vec4(1.0, 1.0, 0.0, 0.0);
    kept = vec4(texelFetch(src, ivec2(gl_FragCoord.xy), 0).rg, 0.0, 0.0);
}
)glsl";

// -- Field blur up, full frame --  In: keptTex (r mask, g luma x coverage).  Out: r mask, g 1, b 1, a luma x coverage.
constexpr char kFieldBlurUpFullFrameFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D keptTex;

void main()
{
    vec4 k = texelFetch(keptTex, ivec2(gl_FragCoord.xy), 0);
    fragColor = vec4(k.r, 1.0, 1.0, k.g);
}
)glsl";

} // namespace fx::shaders
