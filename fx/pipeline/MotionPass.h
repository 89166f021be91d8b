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
    // Sets the frame's motion field texture. After a pause the history starts afresh:
    // cleared and warming up, as a new one does.
    void Run(FrameValues& f, const ffglex::FullScreenQuad& quad);
    // A frame in which nothing reads the motion field: no draw.
    void Pause() { mPaused = true; }
    void Release();

    // For tests: whether the last frame drew the history, and its newest texture.
    bool Paused() const { return mPaused; }
    GLuint Newest() const { return mHistory.Exists() ? mHistory.Read().Texture() : 0; }

private:
    ffglex::FFGLShader mProgram;
    PingPongTarget mHistory;
    bool mPaused = false;
};

} // namespace fx::pipeline
