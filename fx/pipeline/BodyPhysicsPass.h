// Body physics: optical flow of the stabilised mask drives a damped spring. The flow
// signal (differences of the mask signal) first, then one draw writes the body velocity
// and displacement and the spring's own state (two colour attachments), then on big
// outputs a once-per-frame low-pass of the displacement; with generic inertia, a probe of
// whether the displacement can move any pixel at all.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/InertiaProbe.h"
#include "fx/pipeline/InertiaTiles.h"
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

class BodyPhysicsPass {
public:
    // GL initialisation: the flow signal and physics programs, and the inertia low-pass
    // when the effect uses the framework's generic inertia.
    bool Ensure(bool withInertia);
    // The physics pairs (and the inertia target) at this size; made again, cleared and
    // warming up when it changes.
    bool Ensure(int width, int height);
    // Sets the frame's physics field texture, its inertia field when the low-pass ran, and
    // the inertia probe's query when the probe ran.
    void Run(FrameValues& f, const ffglex::FullScreenQuad& quad);
    void Release();

    // The newest spring state (spring velocity, the signal it was measured on), 0 before
    // the targets exist; for tests, which check the step against its formulas.
    GLuint NewestSpring() const { return mVelocity.Exists() ? mVelocity.Read().Texture() : 0; }
    // The inertia probe's query of the last step, 0 when the probe did not run; for tests.
    GLuint LastInertiaProbe() const { return mLastProbe; }
    // The spring displacement as the main wrapper's taps read it, 0 without generic
    // inertia; for tests.
    GLuint Displacement() const { return mDisplacement.Exists() ? mDisplacement.Texture() : 0; }
    // The inertia tiles of the last step, 0 when they were not drawn; for tests.
    GLuint LastInertiaTiles() const { return mLastTiles; }
    // The inertia low-pass the last step gave the main pass in place of the taps (big
    // outputs), 0 when it gave none; for tests.
    GLuint LastInertiaLowPass() const { return mLastLowPass; }
    // As after a driver rejected the tiles' programs: frames that move draw whole.
    void MarkInertiaTilesFailed() { mTilesFailed = true; }

private:
    ffglex::FFGLShader mSignalProgram;
    ffglex::FFGLShader mPhysProgram;
    ffglex::FFGLShader mInertiaProgram;
    bool mWithInertia = false;
    // Body velocity and displacement, and the spring state: made and swapped together.
    PingPongTarget mPhys;
    PingPongTarget mVelocity;
    ffglex::RenderTarget mSignal; // rewritten in every frame before it is read
    // Written with the signal: what the physics' neighbour taps read, in one texture.
    ffglex::RenderTarget mNeighbours;
    // With generic inertia: the displacement again as RG32F, written by the same draw;
    // the main wrapper's nine taps read it at half the cost of the RGBA32F field.
    ffglex::RenderTarget mDisplacement;
    ffglex::RenderTarget mInertia; // rewritten in every frame before it is read
    // With generic inertia, where the context has what it takes: whether the new
    // displacement can move any pixel. Without it the main pass always takes the taps.
    InertiaProbe mProbe;
    GLuint mLastProbe = 0;
    // Where the probe runs: the tiles of the output that the displacement can move.
    InertiaTiles mTiles;
    bool mTilesReady = false;
    bool mTilesFailed = false;
    GLuint mLastTiles = 0;
    GLuint mLastLowPass = 0;
};

} // namespace fx::pipeline
