// Motion history at field resolution: this frame's luma against the luma the pass
// stored last frame, with a trail that diffuses and fades.
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PassDraw.h"

using fx::pipeline::CountDown;
using fx::pipeline::DrawPass;
using fx::pipeline::TextureUnits;
using fx::pipeline::WarmFlag;

void FXBase::RunMotionPass(FrameValues& f)
{
    const float sens = ParamValueOr("Motion_Sens", 0.5f);
    // frameDt is still the previous frame's interval here.
    const float decay = fx::pipeline::TrailDecay(ParamValueOr("Motion_Decay", 0.9f), frameDt);
    DrawPass(motionPair[1 - motionIndex], motionProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "inputTexture", 0, f.currentInput);
        units.Bind(p, "prevTex", 1, motionPair[motionIndex].Texture());
        p.Set("maxUV", f.maxU, f.maxV);
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("sens", sens);
        p.Set("decay", decay);
        p.Set("warm", WarmFlag(motionWarm));
    });
    motionIndex ^= 1;
    CountDown(motionWarm);
}
