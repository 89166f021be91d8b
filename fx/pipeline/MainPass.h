// The "main" stage: the effect's own program drawn with every framework texture bound,
// into the host's framebuffer, the scaled target or the debris capture target.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/NumberedVertices.h"
#include "ffgl/RenderTarget.h"
#include "ffgl/qs/Plugin.h"
#include "fx/pipeline/FrameValues.h"

#include <string>

namespace fx::pipeline {

// The effect's side of the main draw: its hooks, called right around the quad while
// every texture and uniform of the pass is bound.
class MainPassHooks {
public:
    virtual void BeforeDraw(GLuint program) = 0;
    virtual void AfterDraw() = 0;

protected:
    ~MainPassHooks() = default;
};

// What the effect's program reads besides the frame's textures.
struct MainPassSwitches {
    bool motionReveal = false;   // revealField is bound (empty without a history)
    bool genericInertia = false; // fxInertiaPre is set, fxDisplacement bound, inertiaField on big outputs
    bool brandKit = false;       // the brand hook sets uniforms on the program it is given
};

constexpr int kMainVariantBits = 4;
constexpr int kMainVariantCount = (1 << kMainVariantBits) - 1;

// The main program is the effect's own (the quickstart layer compiles it). Next to it
// the pass keeps lighter variants of the same text, with any of the studio relief, the
// motion reveal and the light relief compiled out, and draws a frame that leaves some
// of them off with the variant that leaves them out. The picture is the same: the code
// a variant drops only runs behind Studio_3D > 0.001, Motion_Mode > 0.5 && Motion >
// 0.001, and a light-relief amount above 0.001 (FrameParameters::lightRelief). The
// generic inertia's taps are left out on the GPU's own answer, under conditional
// rendering on the inertia probe, when no displacement texel can move a pixel: the pass
// then issues two draws between the hooks, the program and its variant without the
// inertia, and the GPU draws exactly one. Where the inertia tiles were drawn, the first
// of the two is itself split: the program over the tiles the taps can move, the variant
// over the others, through the main vertex stage's tile mode. A branch
// that no pixel takes still costs: a software rasteriser such as llvmpipe runs both
// sides of every if, and a GPU allocates registers for the longest path.
class MainPass {
public:
    // GL initialisation: the effect's program must be ready; the variants of its source
    // are compiled (one that fails is not used) and every uniform location the frame
    // sets on them is looked up now, not in a frame.
    bool Ensure(ffglex::FFGLShader& program, const std::string& vertexSource, const std::string& fragmentSource,
                ffglqs::Plugin& effect);
    // Draws into `target`, or into the framebuffer bound when the frame began when null.
    // A variant gets the effect's standard and parameter uniforms here, as the
    // quickstart layer gave them to the effect's program.
    void Run(const FrameValues& f, ffglex::RenderTarget* target, ffglex::FFGLShader& program,
             const MainPassSwitches& switches, MainPassHooks& hooks, const ffglex::FullScreenQuad& quad,
             ffglqs::Plugin& effect);
    void Release();

private:
    // The program to draw this frame with: the effect's own, or a variant; with
    // `withoutInertia`, the one that also leaves out the generic inertia, or null when
    // there is none.
    ffglex::FFGLShader* ProgramFor(const FrameValues& f, ffglex::FFGLShader& program, bool withoutInertia);

    // Index bit 0: studio relief compiled out, bit 1: motion reveal, bit 2: light relief,
    // bit 3: generic inertia; index 0 is the effect's own program, so slot i - 1 holds
    // variant i.
    ffglex::FFGLShader mVariants[kMainVariantCount];
    bool mConditional = false;              // conditional rendering with an inverted condition
    ffglex::NumberedVertices mTileVertices; // the inertia tiles' draws
};

} // namespace fx::pipeline
