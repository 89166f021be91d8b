#include "fx/FXBase.h"

#include "fx/shaders/CopyFS.h"
#include "fx/shaders/EchoCaptureFS.h"
#include "fx/shaders/FieldBlurFS.h"
#include "fx/shaders/FieldStabFS.h"
#include "fx/shaders/InertiaFS.h"
#include "fx/shaders/InputStabFS.h"
#include "fx/shaders/MaskFieldFS.h"
#include "fx/shaders/MotionFS.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PhysFS.h"

#include <cmath>

using namespace fx::shaders;

FXBase::FXBase() : ffglqs::Effect(false)
{
    SetMinInputs(1);
    SetMaxInputs(1);
}

FXBase::~FXBase() = default;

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
    if (const auto param = GetParam("Render_Scale")) {
        const float value = param->GetValue();
        // Nearest option index, halves away from zero; values that name no option
        // (and non-finite ones) fall through to "Auto".
        const float index = std::isfinite(value) ? std::round(value) : 0.0f;
        if (index == 1.0f) return 1.0f;
        if (index == 2.0f) return 0.75f;
        if (index == 3.0f) return 0.5f;
    }
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (pixels <= 1.0) return 1.0f;
    const double s = std::sqrt(8294400.0 / pixels);
    return s < 0.92 ? static_cast<float>(s) : 1.0f;
}

// [SECTION] GL initialisation and clean-up

FFResult FXBase::Init()
{
    struct PassProgram {
        ffglex::FFGLShader& program;
        const char* label;
        const std::string vertex;
        const std::string fragment;
        bool wanted;
    };
    const std::string passVertex = kPassVertexSource;
    const PassProgram programs[] = {
        {maskProgram, "mask-field", passVertex, kMaskFieldFS, true},
        {blurProgram, "field-blur", passVertex, kFieldBlurFS, true},
        {motionProgram, "motion", passVertex, kMotionFS, motionAnalysis},
        {stateProgram, "state", GetVertexShader(), CreateFragmentSourceWithParams(stateSource), stateEnabled},
        {preProgram, "pre", GetVertexShader(), CreateFragmentSourceWithParams(preSource), preEnabled},
        {echoProgram, "echo-capture", passVertex, kEchoCaptureFS, historyDepth > 0},
        {physProgram, "physics", passVertex, kPhysFS, true},
        {inputStabProgram, "input-stabilisation", passVertex, kInputStabFS, true},
        {fieldStabProgram, "field-stabilisation", passVertex, kFieldStabFS, true},
        {inertiaProgram, "inertia", passVertex, kInertiaFS, genericInertia},
    };
    for (const PassProgram& p : programs) {
        if (p.wanted && !p.program.Compile(p.vertex, p.fragment, p.label)) return FF_FAIL;
    }
    return FF_SUCCESS;
}

void FXBase::Clean()
{
    for (ffglex::FFGLShader* program :
         {&maskProgram, &blurProgram, &fieldStabProgram, &inputStabProgram, &motionProgram, &revealProgram,
          &physProgram, &inertiaProgram, &echoProgram, &preProgram, &stateProgram, &copyProgram})
        program->FreeGLResources();

    fieldWork.Release();
    fieldScratch.Release();
    inertiaTarget.Release();
    preTarget.Release();
    for (auto* pair : {maskFieldPair, motionPair, physPair, physVelPair, stableInputPair, revealPair, statePair}) {
        pair[0].Release();
        pair[1].Release();
    }
    for (auto& target : echoTargets) target.Release();
    fx::ReleaseSharedTarget(scaledTarget);
    debrisLayer.Release();
    perfLog.ReleaseGL();

    stabiliseActive = false;
    revealActive = false;
    stableInputWidth = stableInputHeight = 0;
    scaledWidth = scaledHeight = 0;
    fieldTargetWidth = fieldTargetHeight = 0;
    echoNext = echoWidth = echoHeight = 0;
    stateWidth = stateHeight = 0;
    preWidth = preHeight = 0;
    lastEchoTime = -1.0;
    lastStateTime = -1.0;
    revealProgramFailed = false;
    copyProgramFailed = false;
}
