// The "main" and "blit" stages: the effect's own program drawn with every framework
// texture bound, either straight into the host's framebuffer or, at a reduced render
// scale, into a pooled target that is then stretched over the host's viewport.
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/CopyFS.h"
#include "fx/shaders/PassVertex.h"

#include <cmath>
#include <optional>

using fx::pipeline::TextureUnits;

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

} // namespace

void FXBase::RunMainPass(FrameValues& f)
{
    // 1-3. Choose the target: the debris capture, the scaled target, or the host's.
    const bool debrisOn = fx::debris::MaterialRowFor(ParamValueOr("Material", 0.0f), autoMaterial) !=
            fx::debris::kNoMaterial &&
        ParamValueOr("Debris", 0.0f) > 0.001f && ensureDebrisResources(f.renderWidth, f.renderHeight);

    ffglex::RenderTarget* drawTarget = nullptr;
    if (debrisOn && debrisLayer.CaptureTarget()) {
        f.mainTarget = FrameValues::MainTarget::DebrisCapture;
        drawTarget = debrisLayer.CaptureTarget();
    } else if (f.renderScale < 0.999f) {
        if (!copyProgram.IsReady() && !copyProgramFailed &&
            !copyProgram.Compile(fx::shaders::kPassVertexSource, fx::shaders::kCopyFS, "copy"))
            copyProgramFailed = true;
        if (copyProgram.IsReady() && fx::AcquireSharedTarget(scaledTarget, f.renderWidth, f.renderHeight)) {
            scaledWidth = f.renderWidth;
            scaledHeight = f.renderHeight;
            f.mainTarget = FrameValues::MainTarget::Scaled;
            drawTarget = &scaledTarget->target;
        } else {
            scaledWidth = scaledHeight = 0;
        }
    }

    std::optional<ffglex::ScopedFramebuffer> framebuffer;
    if (drawTarget) {
        framebuffer.emplace(drawTarget->Framebuffer());
        glViewport(0, 0, drawTarget->Width(), drawTarget->Height());
        static const GLfloat kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, kZero);
    } else {
        f.restoreViewport();
    }

    // 4. Main program with every input it may read.
    ffglex::ScopedProgram use(shader.GetGLID());
    TextureUnits units;
    units.Bind(shader, "inputTexture", kUnitInput, f.currentInput);
    shader.Set("maxUV", f.maxU, f.maxV);
    shader.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
    if (drawTarget)
        shader.Set("resolution", static_cast<float>(drawTarget->Width()), static_cast<float>(drawTarget->Height()));
    units.Bind(shader, "maskField", kUnitMask, maskFieldPair[maskFieldIndex].Texture());
    shader.Set("beatClock", f.beatClock);
    if (motionAnalysis) units.Bind(shader, "motionField", kUnitMotion, motionPair[motionIndex].Texture());
    if (preEnabled && preWidth > 0) {
        units.Bind(shader, "preTex", kUnitPre, preTarget.Texture());
        shader.Set("preTexel", 1.0f / static_cast<float>(preWidth), 1.0f / static_cast<float>(preHeight));
    }
    units.Bind(shader, "physField", kUnitPhys, physPair[physIndex].Texture());
    // Without a history (program rejected, targets not made) the sampler still gets its
    // own unit, empty, so the wrapper reads "nothing moves" instead of whatever texture
    // unit 0 or another instance's binding holds.
    if (motionReveal)
        units.Bind(shader, "revealField", kUnitReveal, revealPair[0].Exists() ? revealPair[revealIndex].Texture() : 0);
    if (stateEnabled && stateWidth > 0) {
        units.Bind(shader, "stateTex", kUnitState, statePair[stateIndex].Texture());
        shader.Set("stateTexel", 1.0f / static_cast<float>(stateWidth), 1.0f / static_cast<float>(stateHeight));
        shader.Set("stateDt", stateFrameDt);
    }
    if (historyDepth > 0 && echoWidth > 0) {
        float age[4];
        for (int i = 0; i < 4; ++i) {
            const int back = std::min(i, historyDepth - 1);
            const int slot = ((echoNext - 1 - back) % historyDepth + historyDepth) % historyDepth;
            units.Bind(shader, kEchoSamplers[i], kUnitEcho0 + i, echoTargets[slot].Texture());
            const double a = f.hostTime - echoTime[slot];
            age[i] = a > 0.0 ? static_cast<float>(a) : 0.0f;
        }
        shader.Set("echoAge", age[0], age[1], age[2], age[3]);
        shader.Set("echoCount", historyDepth);
    }
    if (genericInertia) {
        const bool inertiaBound = f.bigOutput && inertiaTarget.Exists();
        if (inertiaBound) units.Bind(shader, "inertiaField", kUnitInertia, inertiaTarget.Texture());
        shader.Set("fxInertiaPre", inertiaBound ? 1.0f : 0.0f);
    }

    // 5. Hooks around the draw.
    if (brandKit) OnBrandPassBegin(shader.GetGLID());
    OnMainPassBegin();
    quad.Draw();
    OnMainPassEnd();
    if (brandKit) OnBrandPassEnd();

    // 6. Unbind, back to the host's framebuffer.
    units.UnbindAll();
    framebuffer.reset();
}

void FXBase::RunOutputCopy(FrameValues& f)
{
    f.restoreViewport();
    ffglex::ScopedProgram use(copyProgram.GetGLID());
    TextureUnits units;
    units.Bind(copyProgram, "src", 0, scaledTarget->target.Texture());
    quad.Draw();
}
