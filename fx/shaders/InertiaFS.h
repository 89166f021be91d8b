// Once-per-frame low-pass of the spring displacement for large outputs: nine taps on a
// golden-angle spiral, a disc of radius 0.04 frame heights kept round by aspYX.
#pragma once

namespace fx::shaders {

// -- Inertia low-pass (fieldWidth x fieldHeight) --  In: physTex, aspYX.  Out: rg low-passed displacement, b 0, a 1.
constexpr char kInertiaFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX;

void main()
{
    vec2 sum = vec2(0.0);
    float total = 0.0;
    for (int k = 0; k < 9; ++k) {
        float a = 2.39996 * float(k);
        float r = (k == 0) ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 o = vec2(cos(a) * r * aspYX, sin(a) * r);
        float w = (k == 0) ? 2.0 : 1.0;
        sum += w * texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
        total += w;
    }
    fragColor = vec4(sum / total, 0.0, 1.0);
}
)glsl";

} // namespace fx::shaders
