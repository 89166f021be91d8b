// FXBase: the reusable base of every effect of the VexaFX family. It owns every
// helper pass (mask field, stabilisation, motion, reveal, body physics, effect
// memory) with its programs and targets, and the debris layer; it appends the common
// parameters, assembles the effect's main program text, and replaces the quickstart
// render with its frame.
// A concrete effect declares its own parameters and calls BuildEffect once.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/RenderTarget.h"
#include "ffgl/qs/Effect.h"
#include "fx/SharedTargetPool.h"
#include "fx/debris/DebrisLayer.h"
#include "fx/diagnostics/PerfLog.h"

#include <string>

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    // [SECTION] Quickstart hooks
    FFResult Init() override;                                 // compiles the pass programs
    FFResult Render(ProcessOpenGLStruct* processGL) override; // the frame render
    void Clean() override;                                    // releases every GL object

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
    bool motionReveal = false;
    bool genericInertia = false;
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
    const fx::debris::DebrisLayer& Debris() const { return debrisLayer; }

protected:
    // [SECTION] Pass programs
    ffglex::FFGLShader maskProgram;
    ffglex::FFGLShader blurProgram;
    ffglex::FFGLShader fieldStabProgram;
    ffglex::FFGLShader inputStabProgram;
    ffglex::FFGLShader motionProgram;
    ffglex::FFGLShader revealProgram;
    ffglex::FFGLShader physProgram;
    ffglex::FFGLShader inertiaProgram;
    ffglex::FFGLShader echoProgram;
    ffglex::FFGLShader preProgram;
    ffglex::FFGLShader stateProgram;
    ffglex::FFGLShader copyProgram;

    // [SECTION] Render targets
    static constexpr int kFieldWidth = 480;
    ffglex::RenderTarget fieldWork;
    ffglex::RenderTarget fieldScratch;
    ffglex::RenderTarget maskFieldPair[2];
    ffglex::RenderTarget motionPair[2];
    ffglex::RenderTarget physPair[2];
    ffglex::RenderTarget physVelPair[2];
    ffglex::RenderTarget inertiaTarget;
    ffglex::RenderTarget stableInputPair[2];
    ffglex::RenderTarget revealPair[2];
    ffglex::RenderTarget echoTargets[4];
    ffglex::RenderTarget preTarget;
    ffglex::RenderTarget statePair[2];
    fx::SharedTargetHolder scaledTarget = nullptr;
    int scaledWidth = 0;
    int scaledHeight = 0;

    // [SECTION] Debris layer: its programs, targets, capture target and clock
    fx::debris::DebrisLayer debrisLayer;

    // [SECTION] Per-frame state
    int maskFieldIndex = 0;
    int motionIndex = 0;
    int physIndex = 0;
    int stableInputIndex = 0;
    int revealIndex = 0;
    int stateIndex = 0;
    int maskFieldWarm = 2;
    int stableInputWarm = 2;
    int revealWarm = 2;
    int motionWarm = 0;
    int physWarm = 0;
    int fieldTargetWidth = 0;
    int fieldTargetHeight = 0;
    int stableInputWidth = 0;
    int stableInputHeight = 0;
    bool stabiliseActive = false;
    bool revealActive = false;
    bool revealProgramFailed = false;
    bool copyProgramFailed = false;
    double lastHostTime = -1.0;
    float frameDt = 1.0f / 60.0f;
    float barCount = 0.0f;
    float lastPhase = 0.0f;
    int echoNext = 0;
    int echoWidth = 0;
    int echoHeight = 0;
    double echoTime[4] = {0.0, 0.0, 0.0, 0.0};
    double lastEchoTime = -1.0;
    int preWidth = 0;
    int preHeight = 0;
    int stateWidth = 0;
    int stateHeight = 0;
    double lastStateTime = -1.0;
    float stateFrameDt = 1.0f / 60.0f;

    fx::diagnostics::PerfLog perfLog;

private:
    // [SECTION] Frame pipeline (fx/pipeline/)
    struct FrameValues;
    bool EnsureFieldTargets(int width, int height);
    void RunStabilisationStage(FrameValues& f);
    void RunMaskField(FrameValues& f);
    void RunMotionPass(FrameValues& f);
    void MeasureFrameInterval(FrameValues& f);
    void RunBodyPhysics(FrameValues& f);
    void RunEchoCapture(FrameValues& f);
    void RunPrePass(FrameValues& f);
    void RunStatePasses(FrameValues& f);
    void RunMainPass(FrameValues& f);
    void RunOutputCopy(FrameValues& f);
    void AdvanceBarClock();
    bool ensureDebrisResources(int width, int height);
    void RunDebrisFrame(FrameValues& f);
};
