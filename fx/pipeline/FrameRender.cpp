// The frame: every pass of the framework in its fixed order, then the effect's main pass,
// the scaled copy to the host and the debris layer. Render reads top to bottom; the
// steps it names are below it.
#include "ffgl/CFFGLPluginInfo.h"
#include "fx/FXBase.h"
#include "fx/diagnostics/PassTimer.h"

#include <algorithm>
#include <cmath>

using namespace fx::diagnostics;
using fx::FrameParameter;

namespace {

// Largest picture side the frame accepts from a host; keeps every derived size in int range.
constexpr uint32_t kMaxTextureSide = 32768;

int roundHalfAwayToInt(double value) { return static_cast<int>(std::round(value)); }

// Whether `name` is a live 2D texture of the current context. Anything else (a deleted
// or foreign name, a 3D texture) would make the passes' binds fail and leave an error
// in the host's queue. Both questions leave the bindings and the error queue alone:
// glIsTexture for the name, the texture's own target (GL 4.5 or
// ARB_direct_state_access) for its kind; without that, a live name is taken as 2D.
bool isTexture2D(GLuint name)
{
    if (!glIsTexture(name)) return false;
    if (!(GLEW_VERSION_4_5 || GLEW_ARB_direct_state_access) || !glGetTextureParameteriv) return true;
    GLint target = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    return target == GL_TEXTURE_2D;
}

} // namespace

// The effect's hooks around the main draw.
class FXBase::HookCalls final : public fx::pipeline::MainPassHooks {
public:
    explicit HookCalls(FXBase& effect) : mEffect(effect) { }
    void BeforeDraw(GLuint program) override
    {
        if (mEffect.brandKit) mEffect.OnBrandPassBegin(program);
        mEffect.OnMainPassBegin();
    }
    void AfterDraw() override
    {
        mEffect.OnMainPassEnd();
        if (mEffect.brandKit) mEffect.OnBrandPassEnd();
    }

private:
    FXBase& mEffect;
};

FFResult FXBase::Render(ProcessOpenGLStruct* processGL)
{
    // 1. Input 0 must be there: a live 2D texture of a sane size.
    FrameValues f;
    if (!ReadInput(processGL, f)) return FF_FAIL;

    // 2. Field resolution follows the stored viewport's aspect ratio, within a texel budget.
    if (!EnsureFieldTargets(f)) return FF_FAIL;

    // 3. Every parameter the frame uses, once, by index; mask mode and smoothing from them.
    ReadParameters(f);

    // 4. The host's viewport, restored after every group of passes.
    glGetIntegerv(GL_VIEWPORT, f.savedViewport);
    perfLog.FrameStart();
    PassTimer& timer = PassTimer::Instance();

    // 5. Render size.
    SetRenderSize(f);

    // 6. "stab": input stabilisation and reveal history.
    timer.SectionStart(kSectionStab);
    stabilisation.Run(f, motionReveal, quad);

    // 7. "matte": in Mask Source "Person (auto)", the person matte found by the network
    // (not begun in other frames: no time of its own). "fields": the mask field, its blurs
    // and its stabilisation.
    if (personMatte.Wanted(f)) timer.SectionStart(kSectionMatte);
    personMatte.Run(f, quad);
    timer.SectionStart(kSectionFields);
    maskField.Run(f, quad);

    // 8. Motion history, in frames where something reads it: the effect's own code or the
    // debris layer. A frame that skips it leaves the history to start afresh, warming up.
    if (motionAnalysis) {
        if (effectReadsMotion || DebrisWanted(f))
            motion.Run(f, quad);
        else
            motion.Pause();
    }

    // 9. Frame interval from the host's clock.
    MeasureFrameInterval(f);

    // 10. Body physics and the once-per-frame inertia low-pass on big outputs.
    physics.Run(f, quad);

    // 11. Back to the host's viewport; the analysis fields are ready.
    f.restoreViewport();
    OnFieldsReady();
    AdvanceBarClock(f);

    // 12-14. "hist", "pre", "state": effect memory.
    RunEffectMemory(f);

    // 15. "main": the effect itself.
    timer.SectionStart(kSectionMain);
    RunMainStage(f);

    // 16. "blit": the scaled picture over the whole viewport. 17. "debris": the debris
    // layer writes the final picture. At most one of them runs; the other is not timed.
    timer.SectionEnd();
    if (f.mainTarget == FrameValues::MainTarget::Scaled) {
        timer.SectionStart(kSectionBlit);
        outputCopy.Run(f, quad);
    }
    if (f.mainTarget == FrameValues::MainTarget::DebrisCapture) {
        timer.SectionStart(kSectionDebris);
        RunDebrisFrame(f);
    }

    // 18. Diagnostics; leave the host's viewport as found.
    EndFrame(f);
    return FF_SUCCESS;
}

// [SECTION] Frame steps

bool FXBase::ReadInput(const ProcessOpenGLStruct* processGL, FrameValues& f) const
{
    if (!processGL || processGL->numInputTextures < 1 || !processGL->inputTextures || !processGL->inputTextures[0])
        return false;
    const FFGLTextureStruct& input = *processGL->inputTextures[0];
    if (input.Handle == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0 ||
        input.HardwareWidth > kMaxTextureSide || input.HardwareHeight > kMaxTextureSide || !isTexture2D(input.Handle))
        return false;
    f.hostInput = input.Handle;
    f.currentInput = input.Handle;
    f.allocatedWidth = static_cast<int>(input.HardwareWidth);
    f.allocatedHeight = static_cast<int>(input.HardwareHeight);
    f.maxU = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    f.maxV = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
    f.pictureWidth = static_cast<int>(std::min(input.Width, input.HardwareWidth));
    f.pictureHeight = static_cast<int>(std::min(input.Height, input.HardwareHeight));
    f.hostTime = hostTime;
    f.frameDt = frameDt;
    return true;
}

// Field allocation: the field-resolution targets of every analysis pass, made on the
// first frame and again when the field size changes. Motion and physics then start
// from zero, and the frame interval is measured afresh.
//
// The field follows the stored viewport's aspect with square texels, within a budget
// of kFieldTexelBudget texels (480 x 270, a 16:9 output's field): a wider output keeps
// 480 columns and has fewer rows; a taller one has fewer columns, as many as keep
// columns x rows within the budget. So no output shape costs more analysis than a
// 16:9 one, and a tall output's analysis step spans as many pixels as that of a 16:9
// output with the same number of pixels. Each side has at least 16 texels. Beyond an
// aspect of about 1:506 the 16 columns would need more rows than the budget holds: the
// rows stop there and the texels are stretched. fieldTexel then keeps its meaning for
// every consumer (blurs, gradients, the flow window, neighbourhoods): one texel across
// and the same picture distance up, so that the analysis still measures the picture
// alike in both directions. Only the mask pass, which condenses the input under each
// texel, takes the texel's real height. (Below 16 rows, on a very wide output, the
// texels are squashed instead, and a step stays one texel.)
bool FXBase::EnsureFieldTargets(FrameValues& f)
{
    const FFGLViewportStruct& viewport = GetViewport();
    // Height over width, kept where every derived count fits an int.
    const double aspect = std::clamp(std::max<double>(viewport.height, 1) / std::max<double>(viewport.width, 1), 1e-6,
                                     1e6);
    int width = std::clamp(static_cast<int>(std::sqrt(kFieldTexelBudget / aspect)), kMinFieldSide, kMaxFieldWidth);
    // Rounding the rows up may pass the budget by a few texels; one column less never does.
    if (width > kMinFieldSide && width * roundHalfAwayToInt(width * aspect) > kFieldTexelBudget) --width;
    const double squareRows = width * aspect;
    const int rows = roundHalfAwayToInt(squareRows);
    f.fieldWidth = width;
    f.fieldHeight = std::clamp(rows, kMinFieldSide, kFieldTexelBudget / width);
    f.fieldTexelX = 1.0f / static_cast<float>(width);
    f.fieldRowHeight = 1.0f / static_cast<float>(f.fieldHeight);
    f.fieldTexelY = rows > f.fieldHeight ? static_cast<float>(1.0 / squareRows) : f.fieldRowHeight;

    if (!maskField.Ensure(f.fieldWidth, f.fieldHeight) ||
        (motionAnalysis && !motion.Ensure(f.fieldWidth, f.fieldHeight)) || !physics.Ensure(f.fieldWidth, f.fieldHeight))
        return false;
    // Optional: a frame without them has no person matte and reads the alpha.
    personMatte.Ensure(f.fieldWidth, f.fieldHeight);
    if (f.fieldWidth != mFieldTargetWidth || f.fieldHeight != mFieldTargetHeight) {
        lastHostTime = -1.0;
        mFieldTargetWidth = f.fieldWidth;
        mFieldTargetHeight = f.fieldHeight;
    }
    return true;
}

void FXBase::ReadParameters(FrameValues& f) const
{
    const auto& list = GetParams();
    auto valueOr = [&](FrameParameter parameter, float fallback) {
        const int index = mParameterIndex[static_cast<size_t>(parameter)];
        return index >= 0 ? list[static_cast<size_t>(index)]->GetValue() : fallback;
    };
    fx::pipeline::FrameParameters& p = f.params;
    p.maskSource = valueOr(FrameParameter::MaskSource, p.maskSource);
    p.scope = valueOr(FrameParameter::Scope, p.scope);
    p.lumaKey = valueOr(FrameParameter::LumaKey, p.lumaKey);
    p.renderScale = valueOr(FrameParameter::RenderScale, p.renderScale);
    p.edgeSmooth = valueOr(FrameParameter::EdgeSmooth, p.edgeSmooth);
    p.motionMode = valueOr(FrameParameter::MotionMode, p.motionMode);
    p.motion = valueOr(FrameParameter::Motion, p.motion);
    p.revealSens = valueOr(FrameParameter::MotionSens, p.revealSens);
    p.revealDecay = valueOr(FrameParameter::MotionDecay, p.revealDecay);
    p.motionSens = valueOr(FrameParameter::MotionSens, p.motionSens);
    p.motionDecay = valueOr(FrameParameter::MotionDecay, p.motionDecay);
    p.inertia = valueOr(FrameParameter::Inertia, p.inertia);
    p.studio3D = valueOr(FrameParameter::Studio3D, p.studio3D);
    p.debris = valueOr(FrameParameter::Debris, p.debris);
    p.collide = valueOr(FrameParameter::Collide, p.collide);
    p.ground = valueOr(FrameParameter::Ground, p.ground);
    p.material = valueOr(FrameParameter::Material, p.material);
    p.hasDelay = mParameterIndex[static_cast<size_t>(FrameParameter::Delay)] >= 0;
    p.delay = valueOr(FrameParameter::Delay, 0.0f);
    // The relief's own test, "amt <= 0.001", on the values its uniforms get.
    p.lightRelief = !lightReliefParams || std::any_of(lightReliefParams->begin(), lightReliefParams->end(), [&](int i) {
        return !(list[static_cast<size_t>(i)]->GetValue() <= 0.001f);
    });

    // Mask mode: the mask source, or everything is the person for Scope "Full Frame".
    // Person (auto) reads the alpha until the person matte pass has made a matte.
    const fx::MaskMode mode = p.scope < 0.5f                         ? fx::MaskMode::FullFrame
        : fx::MaskSourceFor(p.maskSource) == fx::MaskSource::LumaKey ? fx::MaskMode::LumaKey
                                                                     : fx::MaskMode::Alpha;
    f.maskMode = static_cast<float>(mode);
    // Both stabilisation passes keep this much of their history per frame (at the previous
    // frame's interval). A negative strength from a host would make the power undefined;
    // it smooths nothing.
    f.keep = static_cast<float>(std::pow(std::max(0.0, 0.9 * p.edgeSmooth), 60.0 * f.frameDt));
    f.amin = 1.0f - f.keep;
}

// The render size: the stored viewport at the render scale. A scaled side keeps at least
// 16 pixels, so that a small output at a low scale still has targets worth drawing (the
// scaled copy, the stabilised input, the pre pass); a side narrower than that keeps the
// output's own pixels, never more: an LED column one pixel wide is drawn (and captured for
// the debris layer) one pixel wide, not 16, as it is when the main pass draws straight
// into the host's framebuffer.
void FXBase::SetRenderSize(FrameValues& f) const
{
    const auto renderSide = [](int side, int scaled) { return std::max({1, std::min(16, side), scaled}); };
    f.renderScale = fx::RenderScale(f.params.renderScale, f.savedWidth(), f.savedHeight());
    f.renderWidth = renderSide(f.savedWidth(),
                               static_cast<int>(std::round(static_cast<float>(f.savedWidth()) * f.renderScale)));
    f.rawRenderHeight = static_cast<int>(std::round(static_cast<float>(f.savedHeight()) * f.renderScale));
    f.renderHeight = renderSide(f.savedHeight(), f.rawRenderHeight);
    f.bigOutput = genericInertia && static_cast<double>(f.renderWidth) * f.renderHeight > 4000000.0;
}

void FXBase::MeasureFrameInterval(FrameValues& f)
{
    float interval = 1.0f / 60.0f;
    if (lastHostTime >= 0.0 && lastHostTime < f.hostTime)
        interval = static_cast<float>(std::clamp(f.hostTime - lastHostTime, 1.0 / 240.0, 1.0 / 15.0));
    lastHostTime = f.hostTime;
    frameDt = interval;
    f.frameDt = interval;
}

void FXBase::AdvanceBarClock(FrameValues& f)
{
    // Only a drop of the phase by more than half a bar is a wrap-around.
    if (lastPhase - 0.5f > barPhase) barCount = (barCount + 1) % kBarClockWrap;
    lastPhase = barPhase;
    f.beatClock = static_cast<float>(barCount) + barPhase;
}

void FXBase::EndFrame(const FrameValues& f)
{
    f.restoreViewport();
    PassTimer::Instance().FrameEnd();
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    perfLog.FrameEnd(f.savedWidth(), f.savedHeight(), f.renderScale, info ? info->GetPluginInfo() : nullptr);
}

void FXBase::RunEffectMemory(FrameValues& f)
{
    PassTimer& timer = PassTimer::Instance();
    timer.SectionStart(kSectionHist);
    if (historyDepth > 0) echoCapture.Run(f, {historyDepth, historyScale, historyInterval}, quad);
    timer.SectionStart(kSectionPre);
    if (preEnabled) prePass.Run(f, {preScale, prePixelBudget, preFixedWidth, preFixedHeight}, *this, quad);
    timer.SectionStart(kSectionState);
    if (stateEnabled) statePass.Run(f, {stateScale, stateIterations}, *this, quad);
}

// Whether the frame's parameters ask for the debris layer: a material and some Debris.
bool FXBase::DebrisWanted(const FrameValues& f) const
{
    return fx::debris::MaterialRowFor(f.params.material, autoMaterial) != fx::debris::kNoMaterial &&
        f.params.debris > 0.001f;
}

// The debris capture target when the debris layer runs, else the scaled target at a
// render scale below 1, else the host's framebuffer (null).
void FXBase::RunMainStage(FrameValues& f)
{
    const int materialRow = fx::debris::MaterialRowFor(f.params.material, autoMaterial);
    const bool debrisOn = DebrisWanted(f) && ensureDebrisResources(f.renderWidth, f.renderHeight, materialRow);
    ffglex::RenderTarget* target = nullptr;
    if (debrisOn && DebrisCaptureTarget()) {
        f.mainTarget = FrameValues::MainTarget::DebrisCapture;
        target = DebrisCaptureTarget();
    } else if (f.renderScale < 0.999f && outputCopy.Ensure(f.renderWidth, f.renderHeight)) {
        f.mainTarget = FrameValues::MainTarget::Scaled;
        target = &outputCopy.Target();
    }
    HookCalls hooks(*this);
    mainPass.Run(f, target, shader, {motionReveal, genericInertia, brandKit}, hooks, quad, *this);
}
