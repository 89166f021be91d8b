#include "fx/pipeline/MaskFieldPass.h"

#include "fx/CommonParameters.h"
#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/FieldBlurFS.h"
#include "fx/shaders/FieldStabFS.h"
#include "fx/shaders/MaskFieldFS.h"
#include "fx/shaders/PassVertex.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace fx::pipeline {

using fx::MaskMode;

bool MaskFieldPass::Ensure()
{
    // The full-frame blurs are a shortcut: without them the whole blur draws the same.
    mBlurAcrossFullFrameProgram.Compile(shaders::kPassVertexSource, shaders::kFieldBlurAcrossFullFrameFS,
                                        "field blur (full frame)");
    mBlurUpFullFrameProgram.Compile(shaders::kPassVertexSource, shaders::kFieldBlurUpFullFrameFS,
                                    "field blur (full frame)");
    if (!mMaskProgram.Compile(shaders::kPassVertexSource, shaders::kMaskFieldFS, "mask field")) return false;
    // Set only in frames of the person matte, which may start long after the first.
    for (const char* name : {"personMatte", "personKeyed"}) mMaskProgram.FindUniform(name);
    // The blur up between rows: its filtered taps behind the version line's switch.
    std::string betweenRows = shaders::kFieldBlurUpFS;
    betweenRows.insert(betweenRows.find('\n') + 1, "#define FX_BLUR_WHOLE_TEXELS 0\n");
    return mBlurAcrossProgram.Compile(shaders::kPassVertexSource, shaders::kFieldBlurAcrossFS, "field blur") &&
        mBlurUpProgram.Compile(shaders::kPassVertexSource, shaders::kFieldBlurUpFS, "field blur") &&
        mBlurUpBetweenRowsProgram.Compile(shaders::kPassVertexSource, betweenRows, "field blur") &&
        mStabProgram.Compile(shaders::kPassVertexSource, shaders::kFieldStabFS, "field stabilisation");
}

namespace {

// The mask pass's own reading of its mode (MaskFieldFS.h): 2 is full frame.
bool isFullFrame(float maskMode)
{
    // The finite test comes first because clamp passes NaN through and casting that to int is
    // undefined. Adding 0.5 before truncating rounds to nearest: 1.5 becomes 2.0 and counts as
    // full frame, 2.4 becomes 2.9 and still does, 2.5 becomes 3.0 and does not.
    return std::isfinite(maskMode) && static_cast<int>(std::clamp(maskMode, -1.0f, 8.0f) + 0.5f) == 2;
}

} // namespace

// Every field of the analysis holds 32-bit floats: the temporal passes and the physics
// (the flow window's gradients and change over time, the spring) amplify a difference in
// the last bit of a half float into a visibly different body motion, and drivers, which
// compute the same formulas in slightly different ways, round a half apart on some texels.
bool MaskFieldPass::Ensure(int width, int height)
{
    if (mWork.Exists() && mScratch.Exists() && mKept.Exists() && mBlurred.Exists() && mField.Exists() &&
        mWork.Width() == width && mWork.Height() == height)
        return true;
    mWork.Release();
    mScratch.Release();
    mKept.Release();
    mBlurred.Release();
    return mWork.Create(width, height, GL_RG32F, "mask field work") &&
        mScratch.Create(width, height, GL_RG32F, "mask field scratch") &&
        mKept.Create(width, height, GL_RG32F, "mask field kept") && AttachMoreOutputs(mScratch, {mKept.Texture()}) &&
        mBlurred.Create(width, height, GL_RGBA32F, "mask field blurred") &&
        mField.Create(width, height, GL_RGBA32F, "mask field");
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
        if (f.maskMode == static_cast<float>(MaskMode::PersonMatte)) {
            units.Bind(p, "personMatte", 1, f.fields.personMatte);
            units.Bind(p, "personKeyed", 2, f.fields.personKeyed);
        }
    });

    // Blur across into the scratch target (and the kept channels), blur up into the
    // four-channel field.
    // In full-frame mode both blurs are exactly 1 and one tap a texel does.
    const bool fullFrame = isFullFrame(f.maskMode) && mBlurAcrossFullFrameProgram.IsReady() &&
        mBlurUpFullFrameProgram.IsReady();
    DrawPass(mScratch, fullFrame ? mBlurAcrossFullFrameProgram : mBlurAcrossProgram, quad,
             [&](ffglex::FFGLShader& p, TextureUnits& units) {
                 units.Bind(p, "src", 0, mWork.Texture());
                 if (!fullFrame) p.Set("dir", f.fieldTexelX, 0.0f);
             });
    // Up, a step is a whole row unless the rows were limited (a tall output).
    ffglex::FFGLShader& up = fullFrame      ? mBlurUpFullFrameProgram
        : f.fieldTexelY == f.fieldRowHeight ? mBlurUpProgram
                                            : mBlurUpBetweenRowsProgram;
    DrawPass(mBlurred, up, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "keptTex", 1, mKept.Texture());
        if (fullFrame) return;
        units.Bind(p, "src", 0, mScratch.Texture());
        p.Set("dir", 0.0f, f.fieldTexelY);
    });

    // Field stabilisation: small changes move by amin, large ones at once.
    const float amin = f.params.edgeSmooth > 0.001f ? f.amin : 1.0f;
    DrawPass(mField.Write(), mStabProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "curTex", 0, mBlurred.Texture());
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
    mBlurAcrossProgram.FreeGLResources();
    mBlurUpProgram.FreeGLResources();
    mBlurUpBetweenRowsProgram.FreeGLResources();
    mBlurAcrossFullFrameProgram.FreeGLResources();
    mBlurUpFullFrameProgram.FreeGLResources();
    mStabProgram.FreeGLResources();
    mWork.Release();
    mScratch.Release();
    mKept.Release();
    mBlurred.Release();
    mField.Release();
}

} // namespace fx::pipeline
