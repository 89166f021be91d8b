/*
 * Holds the settings an effect's constructor chooses and sets up and tears down its GL passes. The
 * Enable calls record which optional passes exist, BuildEffect assembles their texts, Init
 * compiles them and Clean releases them. Parameters must be added before Init, which declares them
 * as uniforms and fixes the indices the frame reads them by.
 */
#include "fx/FXBase.h"

#include "fx/diagnostics/PassTimer.h"

FXBase::FXBase() : ffglqs::Effect(false)
{
    SetMinInputs(1);
    SetMaxInputs(1);
    for (int& index : mParameterIndex) index = -1;
}

FXBase::~FXBase() = default;

// Call before BuildEffect, which assembles the state text only when this flag is already set; the
// same holds for EnablePre.
void FXBase::EnableState(float scale, int iterations)
{
    stateEnabled = true;
    stateScale = scale;
    stateIterations = iterations < 1 ? 1 : iterations;
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight)
{
    preEnabled = true;
    preScale = scale;
    prePixelBudget = pixelBudget;
    preFixedWidth = fixedWidth;
    preFixedHeight = fixedHeight;
}

// A depth of 6 becomes 4 and -1 becomes 0; at 0 Init skips the echo capture.
void FXBase::EnableHistory(int depth, float scale, float interval)
{
    // The ring has four slots.
    historyDepth = depth < 0 ? 0 : (depth > 4 ? 4 : depth);
    historyScale = scale;
    historyInterval = interval;
}

float FXBase::ParamValueOr(const char* name, float fallback) const
{
    const auto param = GetParam(name);
    return param ? param->GetValue() : fallback;
}

float FXBase::RenderScaleFor(int width, int height) const
{
    // Without the parameter the fallback 0 selects Auto: 7680 x 4320 gives sqrt(8294400 /
    // 33177600) = 0.5.
    return fx::RenderScale(ParamValueOr(fx::param::kRenderScale, 0.0f), width, height);
}

// The parameter list is complete once the effect's constructor has run; the frame then
// reads by these indices only.
void FXBase::FindFrameParameters()
{
    const auto& list = GetParams();
    for (size_t k = 0; k < fx::kFrameParameterCount; ++k) {
        mParameterIndex[k] = -1;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->GetName() == fx::kFrameParameterNames[k]) {
                mParameterIndex[k] = static_cast<int>(i);
                break;
            }
        }
    }
}

// [SECTION] GL initialisation and clean-up

FFResult FXBase::Init()
{
    FindFrameParameters();
    // The chain stops at the first failure, leaving later passes untried; a disabled pass counts
    // as ready.
    const bool ready = mainPass.Ensure(shader, GetVertexShader(), CreateFragmentSourceWithParams(GetFragmentShader()),
                                       *this) &&
        maskField.Ensure() && (!motionAnalysis || motion.Ensure()) &&
        (!stateEnabled || statePass.Ensure(GetVertexShader(), CreateFragmentSourceWithParams(stateSource))) &&
        (!preEnabled || prePass.Ensure(GetVertexShader(), CreateFragmentSourceWithParams(preSource))) &&
        (historyDepth <= 0 || echoCapture.Ensure()) && physics.Ensure(genericInertia) && stabilisation.Ensure();
    // Optional: without the network, Person (auto) reads the alpha (the pass says why).
    if (ready) personMatte.Ensure();
    return ready ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean()
{
    stabilisation.Release();
    personMatte.Release();
    maskField.Release();
    motion.Release();
    physics.Release();
    echoCapture.Release();
    prePass.Release();
    statePass.Release();
    mainPass.Release();
    outputCopy.Release();
    debris.Release();
    perfLog.ReleaseGL();
    // Field sides are at least 16, so 0 matches no real size.
    mFieldTargetWidth = 0;
    mFieldTargetHeight = 0;
}

// The timer is shared through Instance(), so its queries go by context here and not in Clean.
void FXBase::ReleaseContextResources(void* context) { fx::diagnostics::PassTimer::Instance().ReleaseContext(context); }
