// Whether this frame's spring displacement can move any pixel of the main program: an
// occlusion query over the displacement copy whose samples are the texels above the
// still bound (InertiaCommonGLSL.h). The main pass draws under conditional rendering on it,
// so that a frame in which nothing can move skips the wrapper's nine inertia taps per
// pixel without the CPU ever reading the answer.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"

#include <GL/glew.h>

namespace fx::pipeline {

class InertiaProbe {
public:
    InertiaProbe() = default;
    ~InertiaProbe() = default;
    InertiaProbe(const InertiaProbe&) = delete;
    InertiaProbe& operator=(const InertiaProbe&) = delete;

    // The probe program; false when the context cannot render conditionally with an
    // inverted condition (GL 4.5 or ARB_conditional_render_inverted) or the program
    // does not build. The frame then simply does without the probe.
    bool Ensure();
    // The probe's target and query at the field size.
    bool Ensure(int width, int height);
    // Probes `displacement` (RG, field size); the query's name, 0 when the probe is not
    // ready. The query then holds samples exactly when some texel can move a pixel.
    GLuint Run(GLuint displacement, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    ffglex::FFGLShader mProgram;
    ffglex::RenderTarget mTarget; // what the probe draws is never read
    GLuint mQuery = 0;
    void* mQueryContext = nullptr;
};

} // namespace fx::pipeline
