// The test-only effect: a subclass of FXBase built from a ProbeConfig, whose fragment body
// writes what the test wants to see (a framework field, a uniform) as its colour. It
// records its hook calls and shows frame state that no colour shows. ProbeRegistration
// serves it over the module's own effect through the plugMain linked into the test.
#pragma once

#include "TestHost.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "ffgl/qs/Param.h"
#include "fx/FXBase.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ProbeConfig {
    // Effect body: a `void main()` that writes fragColor. A body that mentions neither
    // "bodyVel" nor "inertia" gets generic inertia (its uv follows the body spring).
    std::string body;
    // Own parameters: the options first, then the ranges, in list order.
    struct Option {
        std::string name;
        std::vector<std::string> labels;
        int defaultIndex;
    };
    std::vector<Option> options;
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
    bool inertiaTilesFail = false;
    // The person matte's history targets refused, as by a driver out of memory.
    bool personMatteHistoryFails = false;
    // Edits the texts of the debris layer's programs when set.
    std::function<void(fx::debris::DebrisSources&)> editDebrisSources;
    // The person matte's models, read at GL initialisation in place of the embedded ones
    // when `replaceModels` is set (e.g. damaged ones).
    bool replaceModels = false;
    std::vector<unsigned char> generalModel;
    std::vector<unsigned char> landscapeModel;
};

class ProbeEffect : public FXBase {
public:
    explicit ProbeEffect(const ProbeConfig& config)
    {
        for (const auto& o : config.options) {
            std::vector<ffglqs::ParamOption::Option> labels;
            for (const auto& label : o.labels) labels.push_back({label, 0.0f});
            AddParam(ffglqs::ParamOption::Create(o.name, labels, o.defaultIndex));
        }
        for (const auto& p : config.params) AddParam(ffglqs::ParamRange::Create(p.name, p.value, {p.min, p.max}));
        brandKit = config.brandKit;
        if (config.state) EnableState(config.stateScale, config.stateIterations);
        if (config.pre) EnablePre(config.preScale);
        if (config.historyDepth > 0) EnableHistory(config.historyDepth, config.historyScale, config.historyInterval);
        BuildEffect(config.body.c_str(), config.with3D, 0, config.inputPreset);
        if (config.copyProgramFails) outputCopy.MarkProgramFailed();
        if (config.revealProgramFails) stabilisation.MarkRevealProgramFailed();
        if (config.inertiaTilesFail) physics.MarkInertiaTilesFailed();
        if (config.personMatteHistoryFails) personMatte.MarkHistoryTargetsFailed();
        if (config.replaceModels) {
            mGeneralModel = config.generalModel;
            mLandscapeModel = config.landscapeModel;
            personMatte.UseModels({mGeneralModel.data(), mGeneralModel.size(), "test general model"},
                                  {mLandscapeModel.data(), mLandscapeModel.size(), "test landscape model"});
        }
        if (config.editDebrisSources) {
            fx::debris::DebrisSources sources = fx::debris::DebrisSources::Standard();
            config.editDebrisSources(sources);
            debris.UseSources(sources);
        }
    }

    // Hook calls in order: "fields", "brand-begin", "main-begin", "main-end", "brand-end".
    std::vector<std::string> events;
    GLuint brandProgram = 0;        // what OnBrandPassBegin was given
    GLint brandCurrentProgram = -1; // the program current when it was called

    void OnFieldsReady() override { events.push_back("fields"); }
    void OnMainPassBegin() override { events.push_back("main-begin"); }
    void OnMainPassEnd() override { events.push_back("main-end"); }
    void OnBrandPassBegin(GLuint program) override
    {
        brandProgram = program;
        glGetIntegerv(GL_CURRENT_PROGRAM, &brandCurrentProgram);
        events.push_back("brand-begin");
    }
    void OnBrandPassEnd() override { events.push_back("brand-end"); }

    // Views of the frame state that no colour of the main pass shows.
    float FrameDt() const { return frameDt; }
    // Sets the whole bars counted so far, as after a long show.
    void SetBarCount(uint32_t bars) { barCount = bars; }
    GLuint MainProgram() const { return shader.GetGLID(); }
    GLuint NewestReveal() const { return stabilisation.NewestReveal(); }
    GLuint NewestSpring() const { return physics.NewestSpring(); }
    GLuint LastInertiaProbe() const { return physics.LastInertiaProbe(); }
    GLuint LastInertiaTiles() const { return physics.LastInertiaTiles(); }
    GLuint LastInertiaLowPass() const { return physics.LastInertiaLowPass(); }
    GLuint Displacement() const { return physics.Displacement(); }
    bool MotionPaused() const { return motion.Paused(); }
    GLuint NewestMotion() const { return motion.Newest(); }
    int StableInputWidth() const { return stabilisation.Width(); }
    int StableInputHeight() const { return stabilisation.Height(); }
    bool PersonMatteReady() const { return personMatte.Ready(); }
    const std::string& PersonMatteFailure() const { return personMatte.FailureReason(); }

private:
    std::vector<unsigned char> mGeneralModel; // what the person matte reads, for its life
    std::vector<unsigned char> mLandscapeModel;
};

// What the next probe made by CreateProbe is built from.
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

} // namespace testsupport
