// Quickstart plugin: owns the parameter list, the main program and the quad, and runs
// the per-frame sequence (clock, uniforms, render hook) around the effect's code.
#pragma once

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/qs/EffectClock.h"
#include "ffgl/qs/Param.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglqs {

class Plugin : public CFFGLPlugin {
public:
    explicit Plugin(bool supportTopLeftTextureOrientation);
    ~Plugin() override;

    // [SECTION] Host calls
    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;
    FFResult ProcessOpenGL(ProcessOpenGLStruct* processGL) override;
    FFResult SetFloatParameter(unsigned index, float value) override;
    float GetFloatParameter(unsigned index) override;
    const char* GetParameterDisplay(unsigned index) override;

    // [SECTION] Hooks for the effect
    virtual FFResult Init() { return FF_SUCCESS; }
    virtual void Update() { }
    virtual FFResult Render(ProcessOpenGLStruct* processGL);
    virtual void Clean() { }

    // [SECTION] Parameters
    void AddParam(const std::shared_ptr<ParamRange>& param);
    void AddParam(const std::shared_ptr<ParamOption>& param);
    std::shared_ptr<Param> GetParam(const std::string& name) const;
    const std::vector<std::shared_ptr<Param>>& GetParams() const { return mParams; }

    // [SECTION] Programs
    void SetFragmentShader(std::string code) { fragmentShaderCode = std::move(code); }
    const std::string& GetFragmentShader() const { return fragmentShaderCode; }
    const std::string& GetVertexShader() const { return vertexShaderCode; }
    // Header, one "uniform float <name>;" per parameter, then the body.
    std::string CreateFragmentSourceWithParams(const std::string& body) const;
    // time, deltaTime, frame, resolution, bpm, phase on the current program.
    void SendDefaultUniforms(ffglex::FFGLShader& program);
    // Every parameter's value on the uniform of the same name of the current program.
    void SendParams(ffglex::FFGLShader& program);

protected:
    std::string fragmentHeader;
    std::string vertexShaderCode;
    std::string fragmentShaderCode;
    ffglex::FFGLShader shader;
    ffglex::FullScreenQuad quad;

private:
    std::vector<std::shared_ptr<Param>> mParams;
    int mFrame = 0;
    EffectClock mClock;
    char mDisplayBuffer[17] = {};
};

} // namespace ffglqs
