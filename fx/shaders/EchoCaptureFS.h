// Echo capture: copies the visible part of the input into one slot of the echo ring.
#pragma once

namespace fx::shaders {

// -- Echo capture (echo size) --  In: inputTexture, maxUV.  Out: the input at uv * maxUV.
constexpr char kEchoCaptureFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
    fragColor = texture(inputTexture, uv * maxUV);
}
)glsl";

} // namespace fx::shaders
