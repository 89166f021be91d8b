// The "fields" stage's first group: the person mask field (mask pass, blur across and
// up) and its temporal stabilisation into a ping-pong pair, fieldWidth x fieldHeight.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

class MaskFieldPass {
public:
    // GL initialisation: the mask, blur and field stabilisation programs.
    bool Ensure();
    // The field targets at this size, made again (and warming up again) when it changes.
    bool Ensure(int width, int height);
    // Sets the frame's mask field texture.
    void Run(FrameValues& f, const ffglex::FullScreenQuad& quad);
    void Release();
    // The newest mask field (r the mask), 0 before the first frame; for tools and benchmarks.
    GLuint FieldTexture() const { return mField.Exists() ? mField.Read().Texture() : 0; }

private:
    ffglex::FFGLShader mMaskProgram;
    ffglex::FFGLShader mBlurAcrossProgram;
    ffglex::FFGLShader mBlurUpProgram;
    ffglex::FFGLShader mBlurUpBetweenRowsProgram;   // rows limited: the step up is a fraction of a row
    ffglex::FFGLShader mBlurAcrossFullFrameProgram; // full-frame mode: the blurs are 1
    ffglex::FFGLShader mBlurUpFullFrameProgram;
    ffglex::FFGLShader mStabProgram;
    // Each is rewritten in every frame before it is read (and, as every target, starts
    // transparent black).
    ffglex::RenderTarget mWork;    // mask pass: mask, luma
    ffglex::RenderTarget mScratch; // blur across: small and large blur
    ffglex::RenderTarget mKept;    // blur across: mask and luma as they were
    ffglex::RenderTarget mBlurred; // blur up: the four channels
    PingPongTarget mField;
};

} // namespace fx::pipeline
