// The "stab" stage: the input picture's alpha smoothed over time into a stabilised copy
// that every later pass reads, and the reveal history that compares two such copies.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

class InputStabilisation {
public:
    // GL initialisation: the input stabilisation program. The reveal program is compiled
    // on the first frame that wants the reveal.
    bool Ensure();
    // The stabilised copies at this size (re-made, with the reveal history dropped, when
    // the size changes); false when they cannot be made this frame.
    bool Ensure(int width, int height);
    // Decides whether the stage runs, then stabilises and updates the reveal history.
    // Sets the frame's current input and reveal field.
    void Run(FrameValues& f, bool motionReveal, const ffglex::FullScreenQuad& quad);
    void Release();

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    GLuint NewestReveal() const { return mReveal.Exists() ? mReveal.Read().Texture() : 0; }
    // As after a driver rejected the reveal program: no reveal history until Release.
    void MarkRevealProgramFailed() { mRevealProgramFailed = true; }

private:
    bool EnsureReveal();
    void Stabilise(const FrameValues& f, const ffglex::FullScreenQuad& quad);
    void UpdateReveal(const FrameValues& f, const ffglex::FullScreenQuad& quad);

    ffglex::FFGLShader mStabProgram;
    ffglex::FFGLShader mStabFetchProgram; // for an input of the stabilisation's size
    ffglex::FFGLShader mRevealProgram;
    PingPongTarget mStableInput;
    PingPongTarget mReveal;
    int mWidth = 0;
    int mHeight = 0;
    bool mActive = false;       // the stage ran last frame
    bool mRevealActive = false; // the reveal was wanted last frame
    bool mRevealProgramFailed = false;
};

} // namespace fx::pipeline
