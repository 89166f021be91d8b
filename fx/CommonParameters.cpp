// The first half of BuildEffect: the common parameter block every effect of the family
// carries behind its own parameters, the build flags derived from the effect, and the
// host display names. The second half hands the texts to the shader assembly.
#include "fx/FXBase.h"
#include "fx/ShaderAssembly.h"

#include <algorithm>

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

std::vector<ParamOption::Option> labels(std::initializer_list<const char*> names)
{
    std::vector<ParamOption::Option> options;
    for (const char* name : names) options.push_back({name, 0.0f});
    return options;
}

std::string displayNameOf(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

} // namespace

void FXBase::BuildEffect(const char* effectSource, int with3D, int autoMaterialPreset, int inputPreset)
{
    const std::string source = effectSource ? effectSource : "";

    // [SECTION] Parameter half
    autoMaterial = std::clamp(autoMaterialPreset, 0, 9);

    if (!GetParam("Motion_Sens")) {
        motionReveal = true;
        AddParam(ParamOption::Create("Motion_Mode", labels({"No Motion", "Motion"}), 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
        motionAnalysis = true;
    } else {
        motionReveal = false;
    }

    // Effects that read the body motion themselves do their own inertia.
    genericInertia = source.find("bodyVel") == std::string::npos && source.find("inertia") == std::string::npos;

    if (with3D != 0) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));

    AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Material",
                                 labels({"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                                         "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"}),
                                 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    AddParam(ParamOption::Create("Scope", labels({"Full Frame", "Person"}), inputPreset == 2 ? 0 : 1));
    AddParam(ParamOption::Create("Mask_Source", labels({"Alpha (VexaAlpha)", "Luma Key"}), inputPreset == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Render_Scale", labels({"Auto", "Full", "75%", "50%"}), 0));

    const auto& all = GetParams();
    for (unsigned i = 0; i < all.size(); ++i) SetParamDisplayName(i, displayNameOf(all[i]->GetName()));

    // [SECTION] Shader half
    fx::MainProgramSwitches switches;
    switches.genericInertia = genericInertia;
    switches.with3D = with3D != 0;
    switches.motionReveal = motionReveal;
    switches.brandKit = brandKit;
    SetFragmentShader(fx::AssembleMainText(source, switches));
    if (preEnabled) preSource = fx::AssembleVariantText(source, fx::Variant::Pre);
    if (stateEnabled) stateSource = fx::AssembleVariantText(source, fx::Variant::State);
}
