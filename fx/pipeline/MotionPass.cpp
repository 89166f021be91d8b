/*
 * Draws the motion field from the current input and the history's last result, then swaps the pair
 * so that this result is both the frame's motion texture and the next frame's history. Both Ensure
 * overloads must succeed before Run.
 */
#include "fx/pipeline/MotionPass.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/MotionFS.h"
#include "fx/shaders/PassVertex.h"

namespace fx::pipeline {

bool MotionPass::Ensure() { return mProgram.Compile(shaders::kPassVertexSource, shaders::kMotionFS, "motion history"); }

bool MotionPass::Ensure(int width, int height)
{
    if (mHistory.Exists() && mHistory.Width() == width && mHistory.Height() == height) return true;
    return mHistory.Create(width, height, GL_RGBA32F, "motion history");
}

void MotionPass::Run(FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    // Pause only sets the flag, so however many frames were skipped, the warm-up restarts once, in
    // the first Run after them.
    if (mPaused) {
        mHistory.RestartWarmUp();
        mPaused = false;
    }
    // frameDt is still the previous frame's interval here.
    const float decay = TrailDecay(f.params.motionDecay, f.frameDt);
    DrawPass(mHistory.Write(), mProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "inputTexture", 0, f.currentInput);
        units.Bind(p, "prevTex", 1, mHistory.Read().Texture());
        p.Set("maxUV", f.maxU, f.maxV);
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("sens", f.params.motionSens);
        // A motionDecay of 0.9 becomes 0.9 x 0.9 = 0.81 at an interval of 1/30 s.
        p.Set("decay", decay);
        p.Set("warm", mHistory.WarmFlag());
    });
    mHistory.Swap();
    mHistory.CountDown();
    f.fields.motion = mHistory.Read().Texture();
}

void MotionPass::Release()
{
    mProgram.FreeGLResources();
    mHistory.Release();
}

} // namespace fx::pipeline
