// The "hist" stage: a ring of up to four past input frames at reduced size, one captured
// per interval (the whole ring after a pause, a jump in time or a new size), handed to
// the main pass newest first with their ages.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/FrameValues.h"

namespace fx::pipeline {

struct EchoSettings {
    int depth = 0;         // frames kept, 1 to 4
    float scale = 0.5f;    // size relative to the output
    float interval = 0.1f; // seconds between captures without a Delay parameter
};

class EchoCapture {
public:
    // GL initialisation: the capture program.
    bool Ensure();
    // The ring at this size; false (and no ring) when it cannot be made.
    bool Ensure(int width, int height, int depth);
    // Captures when due; sets the frame's echo frames.
    void Run(FrameValues& f, const EchoSettings& settings, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    void Capture(int slot, const FrameValues& f, const ffglex::FullScreenQuad& quad);
    void Hand(FrameValues& f, int depth) const;

    ffglex::FFGLShader mProgram;
    ffglex::RenderTarget mRing[4];
    double mTime[4] = {0.0, 0.0, 0.0, 0.0};
    int mNext = 0;
    int mWidth = 0;
    int mHeight = 0;
    double mLastTime = -1.0; // never captured
    bool mJustMade = false;
};

} // namespace fx::pipeline
