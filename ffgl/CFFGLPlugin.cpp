/*
 * Gives the default response to each host call, for a derived plugin to override. Viewport, time
 * and tempo calls copy the host's values into the instance, where derived code reads them later.
 * The parameter and drawing defaults refuse or return an empty value.
 */
#include "ffgl/CFFGLPlugin.h"

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport)
{
    // A null viewport fails and leaves the stored one as it was.
    if (!viewport) return FF_FAIL;
    currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }
const char* CFFGLPlugin::GetParameterDisplay(unsigned) { return nullptr; }
FFResult CFFGLPlugin::SetFloatParameter(unsigned, float) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(unsigned) { return 0.0f; }
FFResult CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) { return FF_FAIL; }

FFResult CFFGLPlugin::SetTime(double time)
{
    hostTime = time;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase)
{
    bpm = newBpm;
    barPhase = newBarPhase;
    return FF_SUCCESS;
}

// The host's name and version and its audio sample rate are accepted and not needed.
FFResult CFFGLPlugin::SetHostInfo(const char*, const char*) { return FF_SUCCESS; }

FFResult CFFGLPlugin::SetSampleRate(unsigned) { return FF_SUCCESS; }

// With a maximum of 1, index 0 is in use and index 1 fails; with 0, no index passes.
FFResult CFFGLPlugin::GetInputStatus(unsigned index) { return index < GetMaxInputs() ? FF_INPUT_IN_USE : FF_FAIL; }

FFResult CFFGLPlugin::Connect() { return FF_SUCCESS; }
FFResult CFFGLPlugin::Disconnect() { return FF_SUCCESS; }

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport)
{
    if (!viewport) return FF_FAIL;
    currentViewport = *viewport;
    return FF_SUCCESS;
}
