// Output copy of a scaled main pass: linear filtering of src does the scaling.
#pragma once

namespace fx::shaders {

// -- Scaled copy (host viewport) --  In: src.  Out: src at uv.
constexpr char kCopyFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;

void main()
{
    fragColor = texture(src, uv);
}
)glsl";

} // namespace fx::shaders
