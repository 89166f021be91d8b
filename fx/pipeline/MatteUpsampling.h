// The network's low-resolution person matte brought to the mask field's size with edges
// that follow the picture: a guided filter (a local linear model of the matte in the
// colour, fitted at the matte's resolution and applied with the field's own colour).
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"

namespace fx::pipeline {

class MatteUpsampling {
public:
    // GL initialisation: the three programs and their uniform locations.
    bool Ensure();
    // The coefficient targets at the low-resolution matte's size (made again when it changes).
    bool Ensure(int matteWidth, int matteHeight);

    struct Inputs {
        GLuint matte = 0;   // r the person value, matte size
        GLuint guide = 0;   // rgb the picture at about the matte's size (the network input)
        GLuint picture = 0; // the frame's input picture, premultiplied
        float maxU = 1.0f;
        float maxV = 1.0f;
        float fieldTexelX = 0.0f; // a field texel's footprint on the picture
        float fieldTexelY = 0.0f;
    };
    // Draws into `target` (field size, RGBA16F): r the matte, gba the picture's colour.
    void Run(const Inputs& in, ffglex::RenderTarget& target, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    ffglex::FFGLShader mCoefficientsProgram;
    ffglex::FFGLShader mMeanProgram;
    ffglex::FFGLShader mUpsampleProgram;
    // Each is fully written before it is read.
    ffglex::RenderTarget mCoefficients;
    ffglex::RenderTarget mMeanCoefficients;
};

} // namespace fx::pipeline
