#include "fx/pipeline/MaskFieldPass.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/FieldBlurFS.h"
#include "fx/shaders/FieldStabFS.h"
#include "fx/shaders/MaskFieldFS.h"
#include "fx/shaders/PassVertex.h"

namespace fx::pipeline {

bool MaskFieldPass::Ensure()
{
    return mMaskProgram.Compile(shaders::kPassVertexSource, shaders::kMaskFieldFS, "mask field") &&
        mBlurProgram.Compile(shaders::kPassVertexSource, shaders::kFieldBlurFS, "field blur") &&
        mStabProgram.Compile(shaders::kPassVertexSource, shaders::kFieldStabFS, "field stabilisation");
}

bool MaskFieldPass::Ensure(int width, int height)
{
    if (mWork.Exists() && mScratch.Exists() && mField.Exists() && mWork.Width() == width && mWork.Height() == height)
        return true;
    mWork.Release();
    mScratch.Release();
    return mWork.Create(width, height, GL_RGBA16F, "mask field work") &&
        mScratch.Create(width, height, GL_RGBA16F, "mask field scratch") &&
        mField.Create(width, height, GL_RGBA16F, "mask field");
}

void MaskFieldPass::Run(FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    // Mask pass: coverage, luma.
    DrawPass(mWork, mMaskProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "inputTexture", 0, f.currentInput);
        p.Set("maxUV", f.maxU, f.maxV);
        p.Set("fieldTexel", f.fieldTexelX, f.fieldRowHeight); // the texel's footprint on the input
        p.Set("maskMode", f.maskMode);
        p.Set("lumaKey", f.params.lumaKey);
    });

    // Horizontal blur into the scratch target, vertical blur back.
    DrawPass(mScratch, mBlurProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "src", 0, mWork.Texture());
        p.Set("dir", f.fieldTexelX, 0.0f);
        p.Set("passIndex", 0.0f);
    });
    DrawPass(mWork, mBlurProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "src", 0, mScratch.Texture());
        p.Set("dir", 0.0f, f.fieldTexelY);
        p.Set("passIndex", 1.0f);
    });

    // Field stabilisation: small changes move by amin, large ones at once.
    const float amin = f.params.edgeSmooth > 0.001f ? f.amin : 1.0f;
    DrawPass(mField.Write(), mStabProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "curTex", 0, mWork.Texture());
        units.Bind(p, "prevTex", 1, mField.Read().Texture());
        p.Set("amin", amin);
        p.Set("warm", mField.WarmFlag());
    });
    mField.Swap();
    mField.CountDown();
    f.fields.mask = mField.Read().Texture();
}

void MaskFieldPass::Release()
{
    mMaskProgram.FreeGLResources();
    mBlurProgram.FreeGLResources();
    mStabProgram.FreeGLResources();
    mWork.Release();
    mScratch.Release();
    mField.Release();
}

} // namespace fx::pipeline
