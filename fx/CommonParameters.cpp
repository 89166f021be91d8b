// The first half of BuildEffect: the common parameter block every effect of the family
// carries behind its own parameters, the build flags derived from the effect, and the
// host display names. The second half hands the texts to the shader assembly.
#include "fx/CommonParameters.h"

#include "fx/FXBase.h"
#include "fx/ShaderAssembly.h"
#include "fx/shaders/MainWrapper.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

template <size_t N>
std::vector<ParamOption::Option> labels(const char* const (&names)[N])
{
    std::vector<ParamOption::Option> options;
    for (const char* name : names) options.push_back({name, 0.0f});
    return options;
}

std::vector<ParamOption::Option> renderScaleLabels()
{
    std::vector<ParamOption::Option> options;
    for (const fx::RenderScaleOption& option : fx::kRenderScaleOptions) options.push_back({option.label, 0.0f});
    return options;
}

std::string displayNameOf(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

} // namespace

float fx::RenderScale(float optionValue, int width, int height)
{
    // Nearest option index, halves away from zero; values that name no option (and
    // non-finite ones) fall through to "Auto".
    constexpr float kOptions = static_cast<float>(std::size(kRenderScaleOptions));
    const float index = std::isfinite(optionValue) ? std::round(optionValue) : 0.0f;
    if (index >= 0.0f && index < kOptions && kRenderScaleOptions[static_cast<size_t>(index)].scale > 0.0f)
        return kRenderScaleOptions[static_cast<size_t>(index)].scale;
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (pixels <= 1.0) return 1.0f;
    const double s = std::sqrt(8294400.0 / pixels);
    return s < 0.92 ? static_cast<float>(s) : 1.0f;
}

fx::MaskSource fx::MaskSourceFor(float optionValue)
{
    if (!std::isfinite(optionValue)) return MaskSource::Alpha;
    const int index = static_cast<int>(std::floor(std::clamp(optionValue, -1.0f, 8.0f) + 0.5f));
    if (index == static_cast<int>(MaskSource::LumaKey)) return MaskSource::LumaKey;
    if (index == static_cast<int>(MaskSource::PersonAuto)) return MaskSource::PersonAuto;
    return MaskSource::Alpha;
}

void FXBase::BuildEffect(const char* effectSource, int with3D, int autoMaterialPreset, int inputPreset)
{
    const std::string source = effectSource ? effectSource : "";

    // [SECTION] Parameter half
    autoMaterial = std::clamp(autoMaterialPreset, 0, 9);

    if (!GetParam(fx::param::kMotionSens)) {
        motionReveal = true;
        AddParam(ParamOption::Create(fx::param::kMotionMode, labels(fx::kMotionModeLabels), 0));
        AddParam(ParamRange::Create(fx::param::kMotion, 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create(fx::param::kMotionSens, 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create(fx::param::kMotionDecay, 0.92f, {0.0f, 0.99f}));
        motionAnalysis = true;
    } else {
        motionReveal = false;
    }

    // Effects that read the body motion themselves do their own inertia.
    genericInertia = source.find("bodyVel") == std::string::npos && source.find("inertia") == std::string::npos;
    // Only effects whose code reads the motion field need it in every frame.
    effectReadsMotion = source.find("motionAt") != std::string::npos || source.find("motionField") != std::string::npos;

    if (with3D != 0) AddParam(ParamRange::Create(fx::param::kStudio3D, 0.0f, {0.0f, 1.0f}));

    AddParam(ParamRange::Create(fx::param::kDebris, 0.35f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create(fx::param::kCollide, 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create(fx::param::kGround, 1.0f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create(fx::param::kMaterial, labels(fx::kMaterialLabels), 0));
    AddParam(ParamRange::Create(fx::param::kEdgeSmooth, 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create(fx::param::kInertia, 1.0f, {0.0f, 2.0f}));
    AddParam(ParamOption::Create(fx::param::kScope, labels(fx::kScopeLabels), inputPreset == 2 ? 0 : 1));
    AddParam(ParamOption::Create(fx::param::kMaskSource, labels(fx::kMaskSourceLabels), inputPreset == 1 ? 1 : 0));
    AddParam(ParamRange::Create(fx::param::kLumaKey, 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create(fx::param::kRenderScale, renderScaleLabels(), 0));
    // A development view, never in a host's table unless the switch is set.
    const bool maskView = platform::HasEnvironmentVariable("FX_MASK_VIEW");
    if (maskView) AddParam(ParamOption::Create(fx::param::kMaskView, labels(fx::kMaskViewLabels), 0));

    const auto& all = GetParams();
    for (unsigned i = 0; i < all.size(); ++i) SetParamDisplayName(i, displayNameOf(all[i]->GetName()));

    lightReliefParams.reset();
    if (const auto amounts = fx::LightReliefAmounts(source)) {
        std::vector<int> indices;
        for (const std::string& name : *amounts) {
            const auto found = std::find_if(all.begin(), all.end(),
                                            [&](const auto& p) { return p->GetName() == name; });
            if (found == all.end()) break;
            indices.push_back(static_cast<int>(found - all.begin()));
        }
        if (indices.size() == amounts->size()) lightReliefParams = indices;
    }

    // [SECTION] Shader half
    fx::MainProgramSwitches switches;
    switches.genericInertia = genericInertia;
    switches.with3D = with3D != 0;
    switches.motionReveal = motionReveal;
    switches.brandKit = brandKit;
    switches.maskView = maskView;
    SetFragmentShader(fx::AssembleMainText(source, switches));
    // The quickstart stage, able to draw the inertia tiles as well as the quad.
    vertexShaderCode = fx::shaders::kMainVertexGLSL;
    if (preEnabled) preSource = fx::AssembleVariantText(source, fx::Variant::Pre);
    if (stateEnabled) stateSource = fx::AssembleVariantText(source, fx::Variant::State);
}
