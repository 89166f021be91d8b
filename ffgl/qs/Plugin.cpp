/*
 * Turns a fragment body and a parameter list into a running effect. Parameters are added first,
 * InitGL compiles them into the program as uniforms, and each ProcessOpenGL advances the clock,
 * sends the values and calls Update and Render. A parameter's position in mParams is its host
 * index, which ties AddParam to the host's get and set calls.
 */
#include "ffgl/qs/Plugin.h"

#include "ffgl/ScopedBindings.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace ffglqs {
namespace {

// The names must match those in SendDefaultUniforms.
constexpr char kFragmentHeader[] = "#version 410 core\n"
                                   "out vec4 fragColor;\n"
                                   "uniform vec2 resolution;\n"
                                   "uniform float time;\n"
                                   "uniform float deltaTime;\n"
                                   "uniform int frame;\n"
                                   "uniform float bpm;\n"
                                   "uniform float phase;\n";

constexpr char kPluginVertexShader[] = R"glsl(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;
void main()
{
    gl_Position = vPosition;
    i_uv = vUV;
}
)glsl";

} // namespace

Plugin::Plugin(bool supportTopLeftTextureOrientation)
    : fragmentHeader(kFragmentHeader), vertexShaderCode(kPluginVertexShader)
{
    SetTopLeftTextureOrientation(supportTopLeftTextureOrientation);
    SetTimeSupported(true);
    // Starting here makes the first frame's step on the monotonic clock cover the time since
    // construction.
    mClock = StartedClock(MonotonicNowNs());
}

Plugin::~Plugin() = default;

// Each failure after the viewport check goes through DeInitGL, which also calls Clean, so an
// override of Clean must cope with Init not having run or having failed.
FFResult Plugin::InitGL(const FFGLViewportStruct* viewport)
{
    if (!viewport) return FF_FAIL;
    if (!shader.Compile(vertexShaderCode, CreateFragmentSourceWithParams(fragmentShaderCode), "effect")) {
        DeInitGL();
        return FF_FAIL;
    }
    if (!quad.Initialise()) {
        DeInitGL();
        return FF_FAIL;
    }
    if (Init() != FF_SUCCESS) {
        DeInitGL();
        return FF_FAIL;
    }
    currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult Plugin::DeInitGL()
{
    shader.FreeGLResources();
    quad.Release();
    Clean();
    return FF_SUCCESS;
}

FFResult Plugin::Render(ProcessOpenGLStruct*)
{
    quad.Draw();
    return FF_SUCCESS;
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* processGL)
{
    // Refused before the counter and clock move, so a call without a program uses up no frame.
    if (!shader.IsReady()) return FF_FAIL;
    // Counted on from 1 after INT_MAX frames (over a year at 60 fps) rather than overflowing.
    mFrame = mFrame == INT_MAX ? 1 : mFrame + 1;
    AdvanceClock(mClock, hostTime);

    // Stays bound through Update and Render and is unbound on return. Update runs after the
    // standard uniforms are sent and can therefore overwrite them.
    ffglex::ScopedProgram bind(shader.GetGLID());
    SendDefaultUniforms(shader);
    SendParams(shader);
    Update();
    return Render(processGL);
}

void Plugin::SendDefaultUniforms(ffglex::FFGLShader& program)
{
    program.Set("time", mClock.time);
    program.Set("deltaTime", mClock.deltaTime);
    program.Set("frame", mFrame);
    program.Set("resolution", static_cast<float>(currentViewport.width), static_cast<float>(currentViewport.height));
    program.Set("bpm", bpm);
    program.Set("phase", barPhase);
}

void Plugin::SendParams(ffglex::FFGLShader& program)
{
    for (const auto& param : mParams) program.Set(param->GetName().c_str(), param->GetValue());
}

std::string Plugin::CreateFragmentSourceWithParams(const std::string& body) const
{
    std::string source = fragmentHeader;
    // A parameter named Gain adds "uniform float Gain;", so the body must not declare it again.
    for (const auto& param : mParams) source += "uniform float " + param->GetName() + ";\n";
    source += body;
    return source;
}

void Plugin::AddParam(const std::shared_ptr<ParamRange>& param)
{
    const unsigned index = static_cast<unsigned>(mParams.size());
    mParams.push_back(param);
    SetParamInfo(index, param->GetName().c_str(), FF_TYPE_STANDARD, param->GetValue());
    const RangeStruct range = param->GetRange();
    SetParamRange(index, range.min, range.max);
}

void Plugin::AddParam(const std::shared_ptr<ParamOption>& param)
{
    const unsigned index = static_cast<unsigned>(mParams.size());
    mParams.push_back(param);
    const auto& options = param->GetOptions();
    SetOptionParamInfo(index, param->GetName().c_str(), static_cast<unsigned>(options.size()),
                       static_cast<float>(param->GetDefaultIndex()));
    // The host gets the index as each element's value, not Option::value: picking the third label
    // sends 2.0, which ParamOption::SetValue turns into index 2.
    for (unsigned e = 0; e < options.size(); ++e)
        SetParamElementInfo(index, e, options[e].name.c_str(), static_cast<float>(e));
}

std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const
{
    for (const auto& param : mParams)
        if (param->GetName() == name) return param;
    return nullptr;
}

FFResult Plugin::SetFloatParameter(unsigned index, float value)
{
    // Only stores the value; the program sees it at the next ProcessOpenGL, through SendParams.
    if (index >= mParams.size()) return FF_FAIL;
    mParams[index]->SetValue(value);
    return FF_SUCCESS;
}

float Plugin::GetFloatParameter(unsigned index) { return index < mParams.size() ? mParams[index]->GetValue() : 0.0f; }

const char* Plugin::GetParameterDisplay(unsigned index)
{
    if (index >= mParams.size()) return nullptr;
    char text[64];
    // 64 bytes hold even the largest float in %f form, 47 characters with its sign. The copy then
    // keeps 16, so 1e10 shows as "10000000000.0000". All parameters share the buffer, so the next
    // call overwrites the text.
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(mParams[index]->GetValue()));
    std::memcpy(mDisplayBuffer, text, 16);
    mDisplayBuffer[16] = '\0';
    return mDisplayBuffer;
}

} // namespace ffglqs
