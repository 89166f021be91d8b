// The network's low-resolution person matte brought to the mask field's size with edges
// that follow the picture: a local colour model (the mean colour of the person and of
// the rest around each matte texel, at the matte's resolution) places each field
// texel's own colour between the two where the matte is uncertain. The same draw holds
// the field-size matte steady against its history (MatteSteadiness).
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/MatteSteadiness.h"

namespace fx::pipeline {

class MatteUpsampling {
public:
    // GL initialisation: the three programs and their uniform locations.
    bool Ensure();
    // The colour model's targets at the low-resolution matte's size (made again when it changes).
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
    // Both steps below; returns the newest steadied matte.
    GLuint Run(const Inputs& in, MatteSteadiness& steadiness, float frameDt, const ffglex::FullScreenQuad& quad);
    // The colour model of `in.matte` over `in.guide` (their picture), kept until the next.
    void RunColourModel(const Inputs& in, const ffglex::FullScreenQuad& quad);
    // The field-size matte from the kept colour model and the frame's picture, steadied
    // against the history at the frame interval `frameDt`: r the matte, gba the picture's
    // colour, in the history's next target. Returns it, the newest steadied matte.
    GLuint RunUpsample(const Inputs& in, MatteSteadiness& steadiness, float frameDt,
                       const ffglex::FullScreenQuad& quad);
    void Release();

private:
    void ReleaseTargets();

    ffglex::FFGLShader mSumsProgram;
    ffglex::FFGLShader mModelProgram;
    ffglex::FFGLShader mUpsampleProgram;
    // Each pair written by one draw before it is read.
    ffglex::RenderTarget mPersonSums;   // across 7 texels: rgb matte x colour, a matte
    ffglex::RenderTarget mAllSums;      // across 7 texels: rgb colour, a taps
    ffglex::RenderTarget mPersonColour; // rgb the person's mean colour, a the mean matte
    ffglex::RenderTarget mRestColour;   // rgb the rest's mean colour
};

} // namespace fx::pipeline
