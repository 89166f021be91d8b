// Test-only effects for the frame pipeline: a probe subclass of FXBase whose fragment
// body writes a framework field (or a uniform) as its colour, registered over the
// module's own effect for one test, and a fixture that drives the plugMain linked into
// the test program. Helpers read float framebuffers and make small input pictures.
#pragma once

#include "PluginTest.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "ffgl/qs/Param.h"
#include "fx/FXBase.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

extern "C" FFMixed plugMain(uint32_t code, FFMixed input, void* instance);

namespace pipelinetest {

using testsupport::Host;
using testsupport::HostFramebuffer;
using testsupport::HostTexture;

// [SECTION] The probe effect

struct ProbeConfig {
    // Effect body: a `void main()` that writes fragColor. A body that mentions neither
    // "bodyVel" nor "inertia" gets generic inertia (its uv follows the body spring).
    std::string body;
    struct Range {
        std::string name;
        float value;
        float min;
        float max;
    };
    std::vector<Range> params;
    int with3D = 0;
    int inputPreset = 0; // 0: Scope "Person", Mask_Source "Alpha"
    int historyDepth = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
    bool pre = false;
    float preScale = 0.5f;
    bool state = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    bool brandKit = false;
    // Marks the lazily compiled programs as failed, as after a driver rejected them.
    bool copyProgramFails = false;
    bool revealProgramFails = false;
    // Replaces the debris simulation program's text when not empty.
    std::string debrisSimulationSource;
};

class ProbeEffect : public FXBase {
public:
    explicit ProbeEffect(const ProbeConfig& config)
    {
        for (const auto& p : config.params) AddParam(ffglqs::ParamRange::Create(p.name, p.value, {p.min, p.max}));
        brandKit = config.brandKit;
        if (config.state) EnableState(config.stateScale, config.stateIterations);
        if (config.pre) EnablePre(config.preScale);
        if (config.historyDepth > 0) EnableHistory(config.historyDepth, config.historyScale, config.historyInterval);
        BuildEffect(config.body.c_str(), config.with3D, 0, config.inputPreset);
        copyProgramFailed = config.copyProgramFails;
        revealProgramFailed = config.revealProgramFails;
        if (!config.debrisSimulationSource.empty()) {
            fx::debris::DebrisSources sources = fx::debris::DebrisSources::Standard();
            sources.simulation = config.debrisSimulationSource;
            debrisLayer.UseSources(sources);
        }
    }

    // Hook calls in order: "fields", "brand-begin", "main-begin", "main-end", "brand-end".
    std::vector<std::string> events;
    GLuint brandProgram = 0;

    void OnFieldsReady() override { events.push_back("fields"); }
    void OnMainPassBegin() override { events.push_back("main-begin"); }
    void OnMainPassEnd() override { events.push_back("main-end"); }
    void OnBrandPassBegin(GLuint program) override
    {
        brandProgram = program;
        events.push_back("brand-begin");
    }
    void OnBrandPassEnd() override { events.push_back("brand-end"); }

    // Views of the frame state that no colour of the main pass shows.
    float FrameDt() const { return frameDt; }
    GLuint MainProgram() const { return shader.GetGLID(); }
    GLuint NewestReveal() const { return revealPair[0].Exists() ? revealPair[revealIndex].Texture() : 0; }
    int StableInputWidth() const { return stableInputWidth; }
    int StableInputHeight() const { return stableInputHeight; }
};

inline ProbeConfig& CurrentProbeConfig()
{
    static ProbeConfig config;
    return config;
}

inline FFResult CreateProbe(CFFGLPlugin** instance)
{
    *instance = new ProbeEffect(CurrentProbeConfig());
    return FF_SUCCESS;
}

// Registers the probe over the module's effect for the life of this object; the host's
// prototype is made again so that parameter queries describe the probe.
class ProbeRegistration {
public:
    ProbeRegistration(const Host& host, ProbeConfig config)
        : mHost(host), mRecord(&CreateProbe, "TPRB", "Pipeline probe", 2, 1, 1, 0, FF_EFFECT, "", "")
    {
        CurrentProbeConfig() = std::move(config);
        mHost.Deinitialise();
        mHost.Initialise();
    }
    ~ProbeRegistration() { mHost.Deinitialise(); }
    ProbeRegistration(const ProbeRegistration&) = delete;
    ProbeRegistration& operator=(const ProbeRegistration&) = delete;

private:
    const Host& mHost;
    CFFGLPluginInfo mRecord;
};

inline ProbeEffect* AsProbe(void* instance) { return dynamic_cast<ProbeEffect*>(static_cast<CFFGLPlugin*>(instance)); }

// Drives the plugMain linked into this program, so test-only effects can be registered.
class LinkedPluginTest : public testsupport::PluginTest {
protected:
    static void SetUpTestSuite() { SetUpTestSuiteWith(&plugMain); }
};

// [SECTION] Host calls with a viewport of the test's choosing

struct GlBindings {
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
};

inline GlBindings CurrentBindings()
{
    GlBindings b;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &b.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &b.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, b.viewport);
    return b;
}

// Binds `output` with the viewport (x, y, w, h), which may be larger than the
// framebuffer (drawing outside it is clipped: size rules can be tested on small
// buffers), and calls process. `after` (optional) receives the bindings right after;
// `readFramebuffer` (optional) is bound for reading instead of `output`.
inline uint32_t ProcessWithViewport(const Host& host, void* instance, const HostTexture& input,
                                    const HostFramebuffer& output, int x, int y, int w, int h,
                                    GlBindings* after = nullptr, GLuint readFramebuffer = 0)
{
    FFGLTextureStruct texture{};
    texture.Width = texture.HardwareWidth = static_cast<uint32_t>(input.width);
    texture.Height = texture.HardwareHeight = static_cast<uint32_t>(input.height);
    texture.Handle = input.id;
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct process{};
    process.numInputTextures = 1;
    process.inputTextures = inputs;
    process.HostFBO = output.framebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    if (readFramebuffer) glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glViewport(x, y, w, h);
    const uint32_t result = host.CallPointer(FF_PROCESS_OPENGL, &process, instance);
    if (after) *after = CurrentBindings();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

// [SECTION] Pictures

using testsupport::Rgba;

// Reads pixel (x, y) (row 0 at the bottom) of a float read-back.
inline Rgba At(const std::vector<float>& pixels, int width, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

} // namespace pipelinetest
