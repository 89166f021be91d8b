// The person matte's history at the mask field's size: the steadied matte of the frames
// before, which the upsampling draw (MatteUpsampling, kMatteUpsampleSteadyFS) blends the
// new matte with. Where the picture under a texel stays the same, the matte moves only
// by a share per frame, so the network's flicker on a still person is damped; where the
// picture changes, or the matte changes wholesale, the new matte is taken in the same
// frame.
#pragma once

#include "ffgl/RenderTarget.h"
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

class MatteSteadiness {
public:
    // The share of the previous matte kept per frame at 60 frames per second, where
    // the picture is still.
    static constexpr double kKeepAt60 = 0.6;

    // The history at this size, cleared and warming up again when it is made.
    bool Ensure(int width, int height);
    bool Exists() const { return mHistory.Exists(); }
    int Width() const { return mHistory.Width(); }
    int Height() const { return mHistory.Height(); }
    // The next two steps ignore the history (the stage starts after frames without it).
    void RestartWarmUp() { mHistory.RestartWarmUp(); }

    // One frame's step: the draw writes `target` (r matte, gba colour) from the new matte
    // and `previous`, taking `amin` of the change where the picture is still; with
    // warm = 0 the new matte as it is.
    struct Step {
        ffglex::RenderTarget* target = nullptr;
        GLuint previous = 0;
        float amin = 1.0f;
        float warm = 0.0f;
    };
    // The step at the frame interval `frameDt`; End() after its draw.
    Step Begin(float frameDt);
    // What the step drew becomes the newest matte; returns it.
    GLuint End();
    void Release() { mHistory.Release(); }

private:
    PingPongTarget mHistory;
};

} // namespace fx::pipeline
