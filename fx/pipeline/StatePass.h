// The "state" stage: the effect's state variant updated every frame in a ping-pong pair
// (several iterations a frame if asked), reading its own previous value, with a time step
// of its own; the memory starts from zero after a pause, a jump back or a new size.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/qs/Plugin.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PingPongTarget.h"

#include <string>

namespace fx::pipeline {

struct StateSettings {
    float scale = 1.0f; // size relative to the output
    int iterations = 1; // passes per frame
};

class StatePass {
public:
    // GL initialisation: the state program, built like the effect's main program.
    bool Ensure(const std::string& vertexSource, const std::string& fragmentSource);
    // The pair at this size; false (and no pair) when it cannot be made.
    bool Ensure(int width, int height);
    // Updates the state; sets the frame's state texture.
    void Run(FrameValues& f, const StateSettings& settings, ffglqs::Plugin& effect, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    void Draw(int iteration, const FrameValues& f, ffglqs::Plugin& effect, const ffglex::FullScreenQuad& quad);

    ffglex::FFGLShader mProgram;
    PingPongTarget mState;
    int mWidth = 0;
    int mHeight = 0;
    bool mJustMade = false;
    double mLastTime = -1.0; // no previous update
    float mFrameDt = 1.0f / 60.0f;
};

} // namespace fx::pipeline
