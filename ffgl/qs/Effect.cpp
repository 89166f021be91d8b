/*
 * Fits the base plugin for exactly one input by changing its shader texts in the constructor,
 * ahead of the compile in InitGL.
 */
#include "ffgl/qs/Effect.h"

namespace ffglqs {
namespace {

constexpr char kEffectVertexShader[] = R"glsl(#version 410 core
uniform vec2 maxUV;
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;
void main()
{
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
}
)glsl";

} // namespace

Effect::Effect(bool supportTopLeftTextureOrientation) : Plugin(supportTopLeftTextureOrientation)
{
    SetMinInputs(1);
    SetMaxInputs(1);
    // Appended, because the base header's #version line has to stay first.
    fragmentHeader += "in vec2 i_uv;\n";
    fragmentHeader += "uniform sampler2D inputTexture;\n";
    vertexShaderCode = kEffectVertexShader;
}

} // namespace ffglqs
