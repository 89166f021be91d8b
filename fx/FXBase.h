// FXBase: the reusable base of every effect of the VexaFX family. It owns the frame's
// passes (fx/pipeline/) and the debris layer (fx/debris/), appends the common parameters,
// assembles the effect's main program text, and replaces the quickstart render with its
// frame. A concrete effect declares its own parameters and calls BuildEffect once.
#pragma once

#include "ffgl/qs/Effect.h"
#include "fx/CommonParameters.h"
#include "fx/debris/DebrisLayer.h"
#include "fx/diagnostics/PerfLog.h"
#include "fx/pipeline/BodyPhysicsPass.h"
#include "fx/pipeline/EchoCapture.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/InputStabilisation.h"
#include "fx/pipeline/MainPass.h"
#include "fx/pipeline/MaskFieldPass.h"
#include "fx/pipeline/MotionPass.h"
#include "fx/pipeline/OutputCopy.h"
#include "fx/pipeline/PersonMattePass.h"
#include "fx/pipeline/PrePass.h"
#include "fx/pipeline/StatePass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whole host bars counted before the bar clock starts again at 0 (over two hours at
// 120 BPM): the float the shaders read keeps its fraction of a bar through a show of
// any length, and patterns of a power-of-two number of bars run on across the wrap.
constexpr uint32_t kBarClockWrap = 4096;

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    // [SECTION] Quickstart hooks
    FFResult Init() override;                                 // compiles the pass programs
    FFResult Render(ProcessOpenGLStruct* processGL) override; // the frame render
    void Clean() override;                                    // releases every GL object
    void ReleaseContextResources(void* context) override;     // the pass timer's queries

    // [SECTION] Effect hooks (empty here; the frame calls them at fixed points)
    virtual void OnMainPassBegin() { }
    virtual void OnMainPassEnd() { }
    virtual void OnFieldsReady() { }
    virtual void OnBrandPassBegin(GLuint mainProgram) { (void)mainProgram; }
    virtual void OnBrandPassEnd() { }

    // Render scale for an output of width x height: the "Render_Scale" option, with
    // "Auto" keeping the drawn area near 3840 x 2160 pixels.
    float RenderScaleFor(int width, int height) const;

    // Reads a parameter's current value by name, or the fallback when the effect has none.
    float ParamValueOr(const char* name, float fallback) const;

protected:
    // [SECTION] Configuration (from the effect's constructor)
    // Appends the common parameters, sets the build flags and assembles the main text
    // (and the pre/state variants when enabled). Called exactly once.
    void BuildEffect(const char* effectSource, int with3D, int autoMaterialPreset, int inputPreset);
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableHistory(int depth, float scale = 0.5f, float interval = 0.1f);

    int autoMaterial = 0;
    bool brandKit = false;
    bool stateEnabled = false;
    bool preEnabled = false;
    int historyDepth = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    float stateScale = 1.0f;
    int stateIterations = 1;

    // Set by BuildEffect.
    bool motionAnalysis = false;
    bool effectReadsMotion = false; // the effect's own code samples the motion field
    bool motionReveal = false;
    bool genericInertia = false;
    // Host indices of the parameters the body passes as its light-relief amounts, when
    // every amount is a parameter; the relief is then off in frames where all are <= 0.001.
    std::optional<std::vector<int>> lightReliefParams;
    std::string preSource;
    std::string stateSource;

public:
    // [SECTION] Read-only views for tests and tools
    bool HasMotionAnalysis() const { return motionAnalysis; }
    bool HasMotionReveal() const { return motionReveal; }
    bool HasGenericInertia() const { return genericInertia; }
    int AutoMaterial() const { return autoMaterial; }
    const std::string& PreSource() const { return preSource; }
    const std::string& StateSource() const { return stateSource; }
    const fx::debris::DebrisLayer& Debris() const { return debris; }
    // The newest mask field texture (r the person mask), 0 before the first frame.
    GLuint MaskFieldTexture() const { return maskField.FieldTexture(); }

protected:
    // [SECTION] The frame's passes, in frame order (fx/pipeline/)
    // The analysis field: the texels of a 16:9 output's 480 x 270 field at most, so that
    // no output shape costs more analysis; at most 480 columns, at least 16 of each side.
    static constexpr int kFieldTexelBudget = 480 * 270;
    static constexpr int kMaxFieldWidth = 480;
    static constexpr int kMinFieldSide = 16;
    fx::pipeline::InputStabilisation stabilisation;
    fx::pipeline::PersonMattePass personMatte;
    fx::pipeline::MaskFieldPass maskField;
    fx::pipeline::MotionPass motion;
    fx::pipeline::BodyPhysicsPass physics;
    fx::pipeline::EchoCapture echoCapture;
    fx::pipeline::PrePass prePass;
    fx::pipeline::StatePass statePass;
    fx::pipeline::MainPass mainPass;
    fx::pipeline::OutputCopy outputCopy;
    fx::debris::DebrisLayer debris;

    // [SECTION] Frame state
    double lastHostTime = -1.0; // host time of the previous physics step; -1: none
    float frameDt = 1.0f / 60.0f;
    uint32_t barCount = 0; // whole bars, modulo kBarClockWrap
    float lastPhase = 0.0f;

    fx::diagnostics::PerfLog perfLog;

private:
    using FrameValues = fx::pipeline::FrameValues;
    class HookCalls;

    // [SECTION] Frame steps (fx/pipeline/FrameRender.cpp)
    bool ReadInput(const ProcessOpenGLStruct* processGL, FrameValues& f) const;
    bool EnsureFieldTargets(FrameValues& f);
    void ReadParameters(FrameValues& f) const;
    void SetRenderSize(FrameValues& f) const;
    void MeasureFrameInterval(FrameValues& f);
    void AdvanceBarClock(FrameValues& f);
    void RunEffectMemory(FrameValues& f);
    void RunMainStage(FrameValues& f);
    bool DebrisWanted(const FrameValues& f) const;
    void EndFrame(const FrameValues& f);

    // [SECTION] Debris seam (fx/pipeline/DebrisSeam.cpp)
    // Whether the debris layer can run at this render size with the material of
    // `materialRow` (its programs, its capture target and the piece state exist).
    bool ensureDebrisResources(int width, int height, int materialRow);
    ffglex::RenderTarget* DebrisCaptureTarget();
    void RunDebrisFrame(FrameValues& f);

    // Host parameter index of each parameter the frame reads, -1 when the effect has none.
    int mParameterIndex[fx::kFrameParameterCount];
    int mFieldTargetWidth = 0; // field size the analysis targets were made for
    int mFieldTargetHeight = 0;
    void FindFrameParameters();
};
