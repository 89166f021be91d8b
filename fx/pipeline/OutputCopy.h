// The "blit" stage: at a render scale below 1 the main pass draws into a pooled target
// of the render size, and this pass stretches it over the host's viewport (the texture's
// linear filtering does the scaling). The copy program is compiled on first need.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "fx/SharedTargetPool.h"
#include "fx/pipeline/FrameValues.h"

namespace fx::pipeline {

class OutputCopy {
public:
    // The copy program and a shared target of this size; false when either cannot be had
    // (the main pass then draws at full size into the host's framebuffer).
    bool Ensure(int width, int height);
    // The target the main pass draws into; valid after Ensure succeeded.
    ffglex::RenderTarget& Target() { return mScaled->target; }
    void Run(const FrameValues& f, const ffglex::FullScreenQuad& quad);
    void Release();

    // As after a driver rejected the copy program: no scaled drawing until Release.
    void MarkProgramFailed() { mProgramFailed = true; }

private:
    ffglex::FFGLShader mProgram;
    bool mProgramFailed = false;
    SharedTargetHolder mScaled = nullptr;
};

} // namespace fx::pipeline
