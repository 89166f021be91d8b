/*
 * Declares the effect's host parameters from one table and hands its fragment body to the base
 * class, all during construction.
 */
#include "effects/ZURI_HUD.h"

#include "effects/ZuriHudShader.h"

using ffglqs::ParamRange;

namespace {

struct RangeParamSpec {
    const char* name;
    float defaultValue;
    float min;
    float max;
};

// Host indices 0 .. 6, in this order; the common block follows.
constexpr RangeParamSpec kHudParams[] = {
    {"Hue", 0.42f, 0.0f, 1.0f},   {"Boxes", 0.5f, 0.0f, 1.0f}, {"Scan", 0.5f, 0.0f, 1.0f},
    {"Glitch", 0.4f, 0.0f, 1.0f}, {"Rate", 1.0f, 0.0f, 6.0f},  {"Volume_3D", 0.0f, 0.0f, 1.0f},
    {"Mix", 1.0f, 0.0f, 1.0f},
};
// Only the number of rows is checked here; two swapped rows still compile, yet they exchange host
// indices.
static_assert(sizeof(kHudParams) / sizeof(kHudParams[0]) == 7, "the HUD has seven parameters");

constexpr int kWith3D = 1;
constexpr int kAutoMaterialFragment = 0;
constexpr int kInputPresetFullFrame = 2;

} // namespace

ZURI_HUD::ZURI_HUD()
{
    for (const RangeParamSpec& p : kHudParams) AddParam(ParamRange::Create(p.name, p.defaultValue, {p.min, p.max}));
    BuildEffect(effects::kZuriHudFS, kWith3D, kAutoMaterialFragment, kInputPresetFullFrame);
}
