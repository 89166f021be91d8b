// Body physics: optical flow of the stabilised mask drives a damped spring. One program
// drawn twice (stage 0 keeps the spring velocity, stage 1 the body velocity and the
// displacement), then on big outputs a once-per-frame low-pass of the displacement.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

class BodyPhysicsPass {
public:
    // GL initialisation: the physics program, and the inertia low-pass when the effect
    // uses the framework's generic inertia.
    bool Ensure(bool withInertia);
    // The physics pairs (and the inertia target) at this size; made again, cleared and
    // warming up when it changes.
    bool Ensure(int width, int height);
    // Sets the frame's physics field texture, and its inertia field when the low-pass ran.
    void Run(FrameValues& f, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    void DrawStage(ffglex::RenderTarget& target, float stage, const FrameValues& f, const ffglex::FullScreenQuad& quad);

    ffglex::FFGLShader mPhysProgram;
    ffglex::FFGLShader mInertiaProgram;
    bool mWithInertia = false;
    // Body velocity and displacement, and the spring velocity: swapped together.
    PingPongTarget mPhys;
    PingPongTarget mVelocity;
    ffglex::RenderTarget mInertia; // not cleared: always rewritten before it is read
};

} // namespace fx::pipeline
