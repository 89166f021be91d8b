// The one vertex stage of every internal pass program: the full-screen quad's position
// passes through and uv runs 0..1 across the target being drawn.
#pragma once

namespace fx::shaders {

// -- Pass vertex stage --  In: vPosition (location 0), vUV (location 1).  Out: gl_Position = vPosition, uv = vUV.
constexpr char kPassVertexSource[] = R"glsl(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
)glsl";

} // namespace fx::shaders
