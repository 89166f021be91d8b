#include "fx/pipeline/MainPass.h"

#include "fx/pipeline/PassDraw.h"

#include <optional>

namespace fx::pipeline {
namespace {

// Texture units of the main pass.
enum MainUnit {
    kUnitInput = 0,
    kUnitMask = 1,
    kUnitMotion = 3,
    kUnitPre = 4,
    kUnitPhys = 5,
    kUnitReveal = 6,
    kUnitState = 8,
    kUnitEcho0 = 9,
    kUnitInertia = 15,
};

constexpr const char* kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

// The effect-memory textures, where this frame has them.
void bindMemory(const MemoryTextures& memory, ffglex::FFGLShader& program, TextureUnits& units)
{
    if (memory.pre) {
        units.Bind(program, "preTex", kUnitPre, memory.pre);
        program.Set("preTexel", memory.preTexel[0], memory.preTexel[1]);
    }
    if (memory.state) {
        units.Bind(program, "stateTex", kUnitState, memory.state);
        program.Set("stateTexel", memory.stateTexel[0], memory.stateTexel[1]);
        program.Set("stateDt", memory.stateDt);
    }
    if (memory.echoCount > 0) {
        for (int i = 0; i < 4; ++i) units.Bind(program, kEchoSamplers[i], kUnitEcho0 + i, memory.echo[i]);
        program.Set("echoAge", memory.echoAge[0], memory.echoAge[1], memory.echoAge[2], memory.echoAge[3]);
        program.Set("echoCount", memory.echoCount);
    }
}

} // namespace

void MainPass::Run(const FrameValues& f, ffglex::RenderTarget* target, ffglex::FFGLShader& program,
                   const MainPassSwitches& switches, MainPassHooks& hooks, const ffglex::FullScreenQuad& quad)
{
    // 1-3. The chosen target, cleared, or the host's framebuffer with the saved viewport.
    std::optional<ffglex::ScopedFramebuffer> framebuffer;
    if (target) {
        framebuffer.emplace(target->Framebuffer());
        glViewport(0, 0, target->Width(), target->Height());
        static const GLfloat kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, kZero);
    } else {
        f.restoreViewport();
    }

    // 4. Main program with every input it may read.
    ffglex::ScopedProgram use(program.GetGLID());
    TextureUnits units;
    units.Bind(program, "inputTexture", kUnitInput, f.currentInput);
    program.Set("maxUV", f.maxU, f.maxV);
    program.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
    if (target) program.Set("resolution", static_cast<float>(target->Width()), static_cast<float>(target->Height()));
    units.Bind(program, "maskField", kUnitMask, f.fields.mask);
    program.Set("beatClock", f.beatClock);
    if (f.fields.motion) units.Bind(program, "motionField", kUnitMotion, f.fields.motion);
    units.Bind(program, "physField", kUnitPhys, f.fields.physics);
    // Without a history (program rejected, targets not made) the sampler still gets its
    // own unit, empty, so the wrapper reads "nothing moves" instead of whatever texture
    // unit 0 or another instance's binding holds.
    if (switches.motionReveal) units.Bind(program, "revealField", kUnitReveal, f.fields.reveal);
    bindMemory(f.memory, program, units);
    if (switches.genericInertia) {
        if (f.fields.inertia) units.Bind(program, "inertiaField", kUnitInertia, f.fields.inertia);
        program.Set("fxInertiaPre", f.fields.inertia ? 1.0f : 0.0f);
    }

    // 5. Hooks around the draw.
    hooks.BeforeDraw(program.GetGLID());
    quad.Draw();
    hooks.AfterDraw();

    // 6. Unbind, back to the host's framebuffer.
    units.UnbindAll();
    framebuffer.reset();
}

} // namespace fx::pipeline
