// Motion history at field resolution: this frame's luma against the luma the pass stored
// last frame, with a trail that diffuses and fades.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

class MotionPass {
public:
    // GL initialisation: the motion program.
    bool Ensure();
    // The motion pair at this size, made again, cleared and warming up when it changes.
    bool Ensure(int width, int height);
    // Sets the frame's motion field texture.
    void Run(FrameValues& f, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    ffglex::FFGLShader mProgram;
    PingPongTarget mHistory;
};

} // namespace fx::pipeline
