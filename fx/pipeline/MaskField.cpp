// The "fields" stage's first group: the person mask field (mask pass, horizontal and
// vertical blur) and its temporal stabilisation into maskFieldPair.
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PassDraw.h"

using fx::pipeline::CountDown;
using fx::pipeline::DrawPass;
using fx::pipeline::TextureUnits;
using fx::pipeline::WarmFlag;

void FXBase::RunMaskField(FrameValues& f)
{
    // Mask pass: coverage, luma.
    DrawPass(fieldWork, maskProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "inputTexture", 0, f.currentInput);
        p.Set("maxUV", f.maxU, f.maxV);
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("maskMode", f.maskMode);
        p.Set("lumaKey", f.lumaKey);
    });

    // Horizontal blur into the scratch target, vertical blur back.
    DrawPass(fieldScratch, blurProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "src", 0, fieldWork.Texture());
        p.Set("dir", f.fieldTexelX, 0.0f);
        p.Set("passIndex", 0.0f);
    });
    DrawPass(fieldWork, blurProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "src", 0, fieldScratch.Texture());
        p.Set("dir", 0.0f, f.fieldTexelY);
        p.Set("passIndex", 1.0f);
    });

    // Field stabilisation: small changes move by amin, large ones at once.
    const float amin = f.edgeSmooth > 0.001f ? f.amin : 1.0f;
    DrawPass(maskFieldPair[1 - maskFieldIndex], fieldStabProgram, quad,
             [&](ffglex::FFGLShader& p, TextureUnits& units) {
                 units.Bind(p, "curTex", 0, fieldWork.Texture());
                 units.Bind(p, "prevTex", 1, maskFieldPair[maskFieldIndex].Texture());
                 p.Set("amin", amin);
                 p.Set("warm", WarmFlag(maskFieldWarm));
             });
    maskFieldIndex ^= 1;
    CountDown(maskFieldWarm);
}
