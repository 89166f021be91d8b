// The frame: every helper pass of the framework in its fixed order, then the effect's
// main pass, the scaled copy to the host and the debris layer. Reads top to bottom.
#include "ffgl/CFFGLPluginInfo.h"
#include "fx/diagnostics/PassTimer.h"
#include "fx/pipeline/FrameValues.h"

#include <algorithm>
#include <cmath>

using namespace fx::diagnostics;

namespace {

// Largest picture side the frame accepts from a host; keeps every derived size in int range.
constexpr uint32_t kMaxTextureSide = 32768;

int roundHalfAwayToInt(double value) { return static_cast<int>(std::round(value)); }

} // namespace

FFResult FXBase::Render(ProcessOpenGLStruct* processGL)
{
    // 1. Input 0 must be there, with a texture and a sane size.
    if (!processGL || processGL->numInputTextures < 1 || !processGL->inputTextures || !processGL->inputTextures[0])
        return FF_FAIL;
    const FFGLTextureStruct& input = *processGL->inputTextures[0];
    if (input.Handle == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0 ||
        input.HardwareWidth > kMaxTextureSide || input.HardwareHeight > kMaxTextureSide)
        return FF_FAIL;

    FrameValues f;
    f.hostInput = input.Handle;
    f.currentInput = input.Handle;
    f.allocatedWidth = static_cast<int>(input.HardwareWidth);
    f.allocatedHeight = static_cast<int>(input.HardwareHeight);
    f.maxU = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    f.maxV = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
    f.hostTime = hostTime;

    // 2. Field resolution follows the stored viewport's aspect ratio.
    const FFGLViewportStruct& viewport = GetViewport();
    const double fieldRows = 480.0 * std::max<double>(viewport.height, 1) / std::max<double>(viewport.width, 1);
    f.fieldHeight = std::max(16, roundHalfAwayToInt(fieldRows));
    f.fieldTexelY = 1.0f / static_cast<float>(f.fieldHeight);
    if (!EnsureFieldTargets(kFieldWidth, f.fieldHeight)) return FF_FAIL;

    // 3. Mask mode and key.
    f.maskMode = ParamValueOr("Mask_Source", 0.0f);
    if (const auto scope = GetParam("Scope"); scope && scope->GetValue() < 0.5f) f.maskMode = 2.0f;
    f.lumaKey = ParamValueOr("Luma_Key", 0.12f);

    // 4. The host's viewport, restored after every group of passes.
    glGetIntegerv(GL_VIEWPORT, f.savedViewport);
    perfLog.FrameStart();
    PassTimer& timer = PassTimer::Instance();

    // 5. Render size.
    f.renderScale = RenderScaleFor(f.savedWidth(), f.savedHeight());
    f.renderWidth = std::max(16, static_cast<int>(std::round(static_cast<float>(f.savedWidth()) * f.renderScale)));
    f.rawRenderHeight = static_cast<int>(std::round(static_cast<float>(f.savedHeight()) * f.renderScale));
    f.renderHeight = std::max(16, f.rawRenderHeight);
    f.bigOutput = genericInertia && static_cast<double>(f.renderWidth) * f.renderHeight > 4000000.0;

    // 6. "stab": input stabilisation and reveal history.
    f.edgeSmooth = ParamValueOr("Edge_Smooth", 0.8f);
    // A negative strength from a host would make the power undefined; it smooths nothing.
    f.keep = static_cast<float>(std::pow(std::max(0.0, 0.9 * f.edgeSmooth), 60.0 * frameDt));
    f.amin = 1.0f - f.keep;
    timer.SectionStart(kSectionStab);
    RunStabilisationStage(f);

    // 7. "fields": mask field, its blurs and its stabilisation.
    timer.SectionStart(kSectionFields);
    RunMaskField(f);

    // 8. Motion history.
    if (motionAnalysis) RunMotionPass(f);

    // 9. Frame interval from the host's clock.
    MeasureFrameInterval(f);

    // 10. Body physics and the once-per-frame inertia low-pass on big outputs.
    RunBodyPhysics(f);

    // 11. Back to the host's viewport; the analysis fields are ready.
    f.restoreViewport();
    OnFieldsReady();
    AdvanceBarClock();
    f.beatClock = barCount + barPhase;

    // 12. "hist": echo capture.
    timer.SectionStart(kSectionHist);
    if (historyDepth > 0) RunEchoCapture(f);

    // 13. "pre": the effect's pre-pass.
    timer.SectionStart(kSectionPre);
    if (preEnabled) RunPrePass(f);

    // 14. "state": effect memory.
    timer.SectionStart(kSectionState);
    if (stateEnabled) RunStatePasses(f);

    // 15. "main": the effect itself.
    timer.SectionStart(kSectionMain);
    RunMainPass(f);

    // 16. "blit": the scaled picture over the whole viewport.
    timer.SectionStart(kSectionBlit);
    if (f.mainTarget == FrameValues::MainTarget::Scaled) RunOutputCopy(f);

    // 17. "debris": the debris layer writes the final picture.
    timer.SectionStart(kSectionDebris);
    if (f.mainTarget == FrameValues::MainTarget::DebrisCapture) RunDebrisFrame(f);

    // 18. Diagnostics; leave the host's viewport as found.
    f.restoreViewport();
    timer.FrameEnd();
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    perfLog.FrameEnd(f.savedWidth(), f.savedHeight(), f.renderScale, info ? info->GetPluginInfo() : nullptr);
    return FF_SUCCESS;
}

void FXBase::MeasureFrameInterval(FrameValues& f)
{
    float interval = 1.0f / 60.0f;
    if (lastHostTime >= 0.0 && lastHostTime < f.hostTime)
        interval = static_cast<float>(std::clamp(f.hostTime - lastHostTime, 1.0 / 240.0, 1.0 / 15.0));
    lastHostTime = f.hostTime;
    frameDt = interval;
}

void FXBase::AdvanceBarClock()
{
    // Only a drop of the phase by more than half a bar is a wrap-around.
    if (lastPhase - 0.5f > barPhase) barCount += 1.0f;
    lastPhase = barPhase;
}
