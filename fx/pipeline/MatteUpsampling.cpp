#include "fx/pipeline/MatteUpsampling.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PersonMatteFS.h"

namespace fx::pipeline {

bool MatteUpsampling::Ensure()
{
    if (!mCoefficientsProgram.Compile(shaders::kPassVertexSource, shaders::kMatteCoefficientsFS,
                                      "person matte coefficients") ||
        !mMeanProgram.Compile(shaders::kPassVertexSource, shaders::kMatteBoxMeanFS, "person matte mean") ||
        !mUpsampleProgram.Compile(shaders::kPassVertexSource, shaders::kMatteUpsampleFS, "person matte upsampling"))
        return false;
    // Every location now, none in a frame.
    for (const char* name : {"matteTex", "guideTex"}) mCoefficientsProgram.FindUniform(name);
    mMeanProgram.FindUniform("src");
    for (const char* name : {"coefTex", "inputTexture", "maxUV", "fieldTexel"}) mUpsampleProgram.FindUniform(name);
    return true;
}

bool MatteUpsampling::Ensure(int matteWidth, int matteHeight)
{
    if (mCoefficients.Exists() && mMeanCoefficients.Exists() && mCoefficients.Width() == matteWidth &&
        mCoefficients.Height() == matteHeight)
        return true;
    mCoefficients.Release();
    mMeanCoefficients.Release();
    return mCoefficients.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte coefficients") &&
        mMeanCoefficients.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte mean coefficients");
}

void MatteUpsampling::Run(const Inputs& in, ffglex::RenderTarget& target, const ffglex::FullScreenQuad& quad)
{
    DrawPass(mCoefficients, mCoefficientsProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "matteTex", 0, in.matte);
        units.Bind(p, "guideTex", 1, in.guide);
    });
    DrawPass(mMeanCoefficients, mMeanProgram, quad,
             [&](ffglex::FFGLShader& p, TextureUnits& units) { units.Bind(p, "src", 0, mCoefficients.Texture()); });
    DrawPass(target, mUpsampleProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "coefTex", 0, mMeanCoefficients.Texture());
        units.Bind(p, "inputTexture", 1, in.picture);
        p.Set("maxUV", in.maxU, in.maxV);
        p.Set("fieldTexel", in.fieldTexelX, in.fieldTexelY);
    });
}

void MatteUpsampling::Release()
{
    mCoefficientsProgram.FreeGLResources();
    mMeanProgram.FreeGLResources();
    mUpsampleProgram.FreeGLResources();
    mCoefficients.Release();
    mMeanCoefficients.Release();
}

} // namespace fx::pipeline
