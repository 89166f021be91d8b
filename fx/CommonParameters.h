// The common parameters every effect of the family carries behind its own ones: their
// names, their option labels and what each option stands for, in one place. BuildEffect
// appends them; the frame reads each of them once, by index, into its frame values.
#pragma once

#include <cstddef>

namespace fx {

// [SECTION] Names (also the uniform names in every program of the effect)
namespace param {
constexpr char kMotionMode[] = "Motion_Mode";
constexpr char kMotion[] = "Motion";
constexpr char kMotionSens[] = "Motion_Sens";
constexpr char kMotionDecay[] = "Motion_Decay";
constexpr char kStudio3D[] = "Studio_3D";
constexpr char kDebris[] = "Debris";
constexpr char kCollide[] = "Collide";
constexpr char kGround[] = "Ground";
constexpr char kMaterial[] = "Material";
constexpr char kEdgeSmooth[] = "Edge_Smooth";
constexpr char kInertia[] = "Inertia";
constexpr char kScope[] = "Scope";
constexpr char kMaskSource[] = "Mask_Source";
constexpr char kLumaKey[] = "Luma_Key";
constexpr char kRenderScale[] = "Render_Scale";
// Only with the development switch FX_MASK_VIEW set when an instance is made: after all
// the others, "On" lays the person mask over the output (vivor_live's "Show mask").
constexpr char kMaskView[] = "Mask_View";
// Not common: an effect's own echo spacing, which the echo capture reads when it exists.
constexpr char kDelay[] = "Delay";
} // namespace param

// The parameters the frame reads, in the order of kFrameParameterNames.
enum class FrameParameter {
    MotionMode,
    Motion,
    MotionSens,
    MotionDecay,
    Studio3D,
    Debris,
    Collide,
    Ground,
    Material,
    EdgeSmooth,
    Inertia,
    Scope,
    MaskSource,
    LumaKey,
    RenderScale,
    Delay,
    Count
};
constexpr size_t kFrameParameterCount = static_cast<size_t>(FrameParameter::Count);
constexpr const char* kFrameParameterNames[] = {
    param::kMotionMode, param::kMotion,  param::kMotionSens,  param::kMotionDecay, param::kStudio3D, param::kDebris,
    param::kCollide,    param::kGround,  param::kMaterial,    param::kEdgeSmooth,  param::kInertia,  param::kScope,
    param::kMaskSource, param::kLumaKey, param::kRenderScale, param::kDelay};
static_assert(sizeof(kFrameParameterNames) / sizeof(kFrameParameterNames[0]) == kFrameParameterCount);

// [SECTION] Option tables (labels in index order)
constexpr const char* kMotionModeLabels[] = {"No Motion", "Motion"};
constexpr const char* kMaterialLabels[] = {"None",    "Auto",     "Fragment", "Solid",  "Leaf Paper", "Water",
                                           "Viscous", "Gas Fire", "Light",    "Sparks", "Sand Dust",  "Digital"};
constexpr const char* kScopeLabels[] = {"Full Frame", "Person"};
constexpr const char* kMaskSourceLabels[] = {"Alpha (VexaAlpha)", "Luma Key", "Person (auto)"};
constexpr const char* kMaskViewLabels[] = {"Off", "On"};

// Mask_Source: where the person mask comes from, by option index.
enum class MaskSource { Alpha = 0, LumaKey = 1, PersonAuto = 2 };

// The option a Mask_Source value names, rounded as the shaders round it (nearest index,
// halves up); a value that names no option, or is not finite, is the input's alpha.
MaskSource MaskSourceFor(float optionValue);

// The mask field pass's modes (MaskFieldFS.h): the mask source, or everything for Scope
// "Full Frame", or the person matte found in the picture.
enum class MaskMode { Alpha = 0, LumaKey = 1, FullFrame = 2, PersonMatte = 3 };

// Render_Scale: each label with the factor it stands for; 0 marks "Auto".
struct RenderScaleOption {
    const char* label;
    float scale;
};
constexpr RenderScaleOption kRenderScaleOptions[] = {{"Auto", 0.0f}, {"Full", 1.0f}, {"75%", 0.75f}, {"50%", 0.5f}};

// The render scale of an output of width x height for a Render_Scale value: the option's
// factor, or for "Auto" (and any value that names no option) full size up to a little
// under ten million pixels, and above that the drawn area kept near 3840 x 2160.
float RenderScale(float optionValue, int width, int height);

} // namespace fx
