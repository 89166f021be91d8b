// Separable blur of the mask field, run twice (horizontal, then vertical). The first
// pass blurs r into g and b; the second blurs g and b along the other axis. r and a
// pass through. Weights are normalised by their own sum, so borders do not darken.
#pragma once

namespace fx::shaders {

// -- Field blur (480 x fieldHeight) --  In: src, dir, passIndex.  Out: r kept, g small blur, b large blur, a kept.
constexpr char kFieldBlurFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

void main()
{
    bool hor = passIndex < 0.5;

    // Small kernel: 9 taps, sigma 2 texels.
    vec4 near[9];
    float smallSum = 0.0;
    float smallWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        near[i + 4] = texture(src, uv + dir * float(i));
        float w = exp(-float(i * i) / 8.0);
        smallSum += w * (hor ? near[i + 4].r : near[i + 4].g);
        smallWeight += w;
    }

    // Large kernel: 15 taps 3 texels apart, sigma about 12 texels; the middle three are
    // the small kernel's taps at 0 and +-3 texels.
    float largeSum = 0.0;
    float largeWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 s = (i >= -1 && i <= 1) ? near[3 * i + 4] : texture(src, uv + dir * float(i) * 3.0);
        largeSum += w * (hor ? s.r : s.b);
        largeWeight += w;
    }

    vec4 c = near[4];
    fragColor = vec4(c.r, smallSum / smallWeight, largeSum / largeWeight, c.a);
}
)glsl";

} // namespace fx::shaders
