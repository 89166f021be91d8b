// The "main" stage: the effect's own program drawn with every framework texture bound,
// into the host's framebuffer, the scaled target or the debris capture target.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/FrameValues.h"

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
    bool genericInertia = false; // fxInertiaPre is set, inertiaField bound on big outputs
};

class MainPass {
public:
    // The main program is the effect's own (the quickstart layer compiles it).
    bool Ensure(const ffglex::FFGLShader& program) const { return program.IsReady(); }
    // Draws into `target`, or into the framebuffer bound when the frame began when null.
    void Run(const FrameValues& f, ffglex::RenderTarget* target, ffglex::FFGLShader& program,
             const MainPassSwitches& switches, MainPassHooks& hooks, const ffglex::FullScreenQuad& quad);
    // Owns no GL object.
    void Release() { }
};

} // namespace fx::pipeline
