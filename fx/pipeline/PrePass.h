// The "pre" stage: the effect's pre variant drawn at reduced size (at least 720 rows on
// large outputs, within a pixel budget, or at a fixed size) with its own uniforms and
// the analysis fields, for the state and main passes to read.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "ffgl/qs/Plugin.h"
#include "fx/pipeline/FrameValues.h"

#include <string>

namespace fx::pipeline {

struct PreSettings {
    float scale = 0.5f;
    double pixelBudget = 1036800.0; // 1440 x 720
    int fixedWidth = 0;             // 0: derived from the render size
    int fixedHeight = 0;
};

class PrePass {
public:
    // GL initialisation: the pre program, built like the effect's main program.
    bool Ensure(const std::string& vertexSource, const std::string& fragmentSource);
    // The target at this size (RGBA32F at a fixed size, else RGBA16F); false without it.
    bool Ensure(int width, int height, bool fixedSize);
    // Draws with the effect's own uniforms; sets the frame's pre texture.
    void Run(FrameValues& f, const PreSettings& settings, ffglqs::Plugin& effect, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    ffglex::FFGLShader mProgram;
    ffglex::RenderTarget mTarget;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace fx::pipeline
