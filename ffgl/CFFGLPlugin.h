// Base of a live plugin instance: the per-instance host state (time, tempo, viewport)
// and the virtual calls the entry point dispatches to.
#pragma once

#include "ffgl/CFFGLPluginManager.h"

class CFFGLPlugin : public CFFGLPluginManager {
public:
    CFFGLPlugin() = default;
    ~CFFGLPlugin() override = default;

    // [SECTION] Host calls
    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL();
    virtual const char* GetParameterDisplay(unsigned index);
    virtual FFResult SetFloatParameter(unsigned index, float value);
    virtual float GetFloatParameter(unsigned index);
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* processGL);
    virtual FFResult SetTime(double time);
    virtual FFResult SetBeatInfo(float bpm, float barPhase);
    virtual FFResult SetHostInfo(const char* name, const char* version);
    virtual FFResult SetSampleRate(unsigned sampleRate);
    virtual FFResult GetInputStatus(unsigned index);
    virtual FFResult Connect();
    virtual FFResult Disconnect();
    virtual FFResult Resize(const FFGLViewportStruct* viewport);
    // After DeInitGL of the last live instance made in `context` (null: the last live
    // instance of all): release what the process keeps for that context.
    virtual void ReleaseContextResources(void* context) { (void)context; }

    // [SECTION] Host state read by the effect
    const FFGLViewportStruct& GetViewport() const { return currentViewport; }

    bool connected = false;

protected:
    double hostTime = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    FFGLViewportStruct currentViewport{};
};
