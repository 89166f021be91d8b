// Which preset a "Material" value selects: "None" runs no debris, "Auto" stands for the
// effect's own material, every later label for its preset; values in between round to
// the nearest label and values past the ends clamp.
#include "fx/debris/MaterialPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fx::debris::kNoMaterial;
using fx::debris::MaterialRowFor;

TEST(MaterialPresets, TheMaterialOptionSelectsARow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int autoMaterial;
        int row;
    } cases[] = {
        {0.0f, 0, kNoMaterial},  // "None"
        {0.49f, 3, kNoMaterial}, // rounds to "None"
        {1.0f, 0, 0},            // "Auto" on the HUD: Fragment
        {1.0f, 7, 7},            // "Auto" of an effect whose material is Sparks
        {0.5f, 4, 4},            // halves round away from zero: "Auto"
        {2.0f, 0, 0},            // "Fragment"
        {2.5f, 0, 1},            // halfway to "Solid"
        {7.0f, 0, 5},            // "Gas Fire"
        {11.0f, 0, 9},           // "Digital"
        {40.0f, 0, 9},           // past the last label
        {-3.0f, 0, 0},           // below "None": the first preset
        {nan, 0, kNoMaterial},   // no value at all
        {inf, 0, kNoMaterial},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaterialRowFor(c.value, c.autoMaterial), c.row) << c.value << " with auto " << c.autoMaterial;
}

TEST(MaterialPresets, ThePresetsKeepTheirDistinctiveValues)
{
    using fx::debris::kMaterialPresets;
    EXPECT_GE(kMaterialPresets[0].mG, 0.0f) << "Fragment floats with small random gravities";
    EXPECT_LT(kMaterialPresets[0].mG, 0.5f);
    EXPECT_EQ(kMaterialPresets[6].mCollide, 0.0f) << "Light never collides";
    EXPECT_LT(kMaterialPresets[5].mG, 0.0f) << "Gas Fire rises";
    EXPECT_EQ(kMaterialPresets[3].mShape, kMaterialPresets[4].mShape) << "Water and Viscous share the drop";
    for (int row = 0; row < fx::debris::kMaterialCount; ++row) {
        const auto& m = kMaterialPresets[row];
        EXPECT_LT(m.mSizeMin, m.mSizeMax) << "row " << row;
        EXPECT_GT(m.mLife, 0.0f) << "row " << row;
        EXPECT_GT(m.mTau, 0.0f) << "row " << row;
        EXPECT_EQ(m.mShape, row < 4 ? row : row - 1) << "row " << row << ": shapes 0 to 8 in order";
    }
}

} // namespace
