// The person matte held steady over time at the mask field's size: where the picture
// under a texel stays the same, the matte moves only by a share per frame, so the
// network's flicker on a still person is damped; where the picture changes, or the
// matte changes wholesale, the new matte is taken in the same frame.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

class MatteSteadiness {
public:
    // The share of the previous matte kept per frame at 60 frames per second, where
    // the picture is still.
    static constexpr double kKeepAt60 = 0.6;

    // GL initialisation: the program and its uniform locations.
    bool Ensure();
    // The history at this size, cleared and warming up again when it is made.
    bool Ensure(int width, int height);
    // The next two runs ignore the history (the stage starts after frames without it).
    void RestartWarmUp() { mHistory.RestartWarmUp(); }
    // Blends `current` (r matte, gba colour) with the history at the frame interval
    // `frameDt`; returns the newest matte texture.
    GLuint Run(GLuint current, float frameDt, const ffglex::FullScreenQuad& quad);
    // The history only; the program stays.
    void ReleaseTargets() { mHistory.Release(); }
    void Release();

private:
    ffglex::FFGLShader mProgram;
    PingPongTarget mHistory;
};

} // namespace fx::pipeline
