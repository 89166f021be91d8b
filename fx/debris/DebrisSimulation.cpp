/*
 * Advances the pieces by one frame by drawing a quad over a 96 x 1 target once per state texture,
 * one texel for each piece. Inputs and uniforms are set once and hold for all the draws; only the
 * framebuffer and the stage number change between them. The results land in the set that is not
 * current, so the caller has to swap before they can be read.
 */
#include "fx/debris/DebrisSimulation.h"

#include "ffgl/ScopedBindings.h"
#include "fx/pipeline/PassDraw.h"

namespace fx::debris {

void DebrisSimulation::Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad)
{
    const DebrisSet& current = targets.Read();
    const MaterialPreset& m = *frame.material;
    ffglex::FFGLShader& p = mProgram;
    ffglex::ScopedProgram use(p.GetGLID());
    fx::pipeline::TextureUnits units;
    units.Bind(p, "fxTex", 0, frame.capture);
    units.Bind(p, "s0Tex", 1, current.state[kS0].Texture());
    units.Bind(p, "s1Tex", 2, current.state[kS1].Texture());
    units.Bind(p, "s2Tex", 3, current.state[kS2].Texture());
    units.Bind(p, "physTex", 4, frame.physField);
    units.Bind(p, "fieldTex", 5, frame.maskField);
    // With no motion field the mask field fills the sampler, and useMotion at 0 tells the program
    // so.
    units.Bind(p, "motionTex", 6, frame.motionField ? frame.motionField : frame.maskField);
    units.Bind(p, "s3Tex", 7, current.state[kS3].Texture());
    p.Set("useMotion", frame.motionField ? 1.0f : 0.0f);
    p.Set("dt", frame.frameDt);
    p.Set("amount", frame.controls.amount);
    p.Set("inertia", frame.controls.inertia);
    p.Set("seed", frame.seed);
    p.Set("aspect", frame.aspect);
    p.Set("mG", m.mG);
    p.Set("mTau", m.mTau);
    p.Set("mInherit", m.mInherit);
    p.Set("mPop", m.mPop);
    p.Set("mSpin", m.mSpin);
    p.Set("mLife", m.mLife);
    p.Set("mSizeMin", m.mSizeMin);
    p.Set("mSizeMax", m.mSizeMax);
    p.Set("mSpawn", m.mSpawn);
    p.Set("mDrip", m.mDrip);
    p.Set("mTurb", m.mTurb);
    p.Set("mSizeBy", m.mSizeBy);
    p.Set("mRest", m.mRest);
    p.Set("mFric", m.mFric);
    // A row with mCollide 0 stays at 0 whatever the control says.
    p.Set("mCollide", frame.controls.collide * m.mCollide);
    p.Set("mFloor", frame.controls.ground);

    // Every stage computes the same new state and stores its quarter of it.
    DebrisSet& next = targets.Write();
    // Writing to the other set lets the later stages still read the old state after stage 0 has
    // stored its part.
    for (int stage = 0; stage < kStateTextureCount; ++stage) {
        ffglex::ScopedFramebuffer framebuffer(next.state[stage].Framebuffer());
        glViewport(0, 0, kPieceCount, 1);
        p.Set("stage", static_cast<float>(stage));
        quad.Draw();
    }
}

} // namespace fx::debris
