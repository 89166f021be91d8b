#include "fx/pipeline/MatteUpsampling.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PersonMatteFS.h"

namespace fx::pipeline {

bool MatteUpsampling::Ensure()
{
    if (!mModelProgram.Compile(shaders::kPassVertexSource, shaders::kMatteColourModelFS, "person matte colour model") ||
        !mUpsampleProgram.Compile(shaders::kPassVertexSource, shaders::kMatteUpsampleFS, "person matte upsampling"))
        return false;
    // Every location now, none in a frame.
    for (const char* name : {"matteTex", "guideTex"}) mModelProgram.FindUniform(name);
    for (const char* name : {"matteTex", "personTex", "restTex", "inputTexture", "maxUV", "fieldTexel"})
        mUpsampleProgram.FindUniform(name);
    return true;
}

bool MatteUpsampling::Ensure(int matteWidth, int matteHeight)
{
    if (mPersonColour.Exists() && mRestColour.Exists() && mPersonColour.Width() == matteWidth &&
        mPersonColour.Height() == matteHeight)
        return true;
    mPersonColour.Release();
    mRestColour.Release();
    if (mPersonColour.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte person colour") &&
        mRestColour.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte rest colour") &&
        AttachMoreOutputs(mPersonColour, {mRestColour.Texture()}))
        return true;
    mPersonColour.Release();
    mRestColour.Release();
    return false;
}

void MatteUpsampling::Run(const Inputs& in, ffglex::RenderTarget& target, const ffglex::FullScreenQuad& quad)
{
    DrawPass(mPersonColour, mModelProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "matteTex", 0, in.matte);
        units.Bind(p, "guideTex", 1, in.guide);
    });
    DrawPass(target, mUpsampleProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "matteTex", 0, in.matte);
        units.Bind(p, "personTex", 1, mPersonColour.Texture());
        units.Bind(p, "restTex", 2, mRestColour.Texture());
        units.Bind(p, "inputTexture", 3, in.picture);
        p.Set("maxUV", in.maxU, in.maxV);
        p.Set("fieldTexel", in.fieldTexelX, in.fieldTexelY);
    });
}

void MatteUpsampling::Release()
{
    mModelProgram.FreeGLResources();
    mUpsampleProgram.FreeGLResources();
    mPersonColour.Release();
    mRestColour.Release();
}

} // namespace fx::pipeline
