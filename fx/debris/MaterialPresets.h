// The ten debris materials: one constant record per material whose fields reach the
// simulation and render programs as uniforms of the same names, the rule that turns the
// "Material" option into a row, and the common parameters that scale a row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fx::debris {

// Units: positions and sizes in frame heights, times in seconds, angles in radians.
struct MaterialPreset {
    float mG;        // gravity; 0 <= mG < 0.5 floats with a small random gravity, < 0 rises
    float mTau;      // air-drag time constant of a middle-sized piece
    float mInherit;  // share of the body's velocity a new piece takes along
    float mPop;      // throw speed along the body's outward normal (and toward the camera)
    float mSpin;     // scale of the initial spin and tumbling
    float mFlutA;    // flutter amplitude (a falling leaf's sway)
    float mFlutW;    // flutter angular frequency; above 0 the piece also rocks and tilts
    float mStretch;  // stretch along the travel per unit of speed
    float mExpand;   // growth over the life (ends at 1 + mExpand times its birth size)
    float mTwinkle;  // depth of the brightness twinkle
    float mAdditive; // glow share of the cloud shape
    float mLife;     // mean lifetime (each piece lives 0.6 to 1.4 times this)
    float mSizeMin;  // smallest typical radius
    float mSizeMax;  // largest typical radius
    float mSpawn;    // spawn-rate factor
    float mDrip;     // above 0: drops also fall from the undersides of still body parts
    float mQuant;    // above 0.5: piece centres snap to a grid as fine as the piece
    float mTurb;     // strength of random turbulence kicks
    int32_t mShape;  // shape and shading model, 0 to 8
    float mSizeBy;   // how the strength of the motion shifts the size (sign picks the end)
    float mRest;     // restitution on the body, the floor and the frame sides
    float mFric;     // friction on the body and the floor
    float mCollide;  // collision strength; 0 turns off body, floor and wall collisions
};

// 22 floats and one 32-bit integer, in this order.
static_assert(sizeof(MaterialPreset) == 23 * 4, "a plain record of 23 four-byte fields");
static_assert(offsetof(MaterialPreset, mShape) == 18 * 4 && offsetof(MaterialPreset, mCollide) == 22 * 4,
              "fields in their order");

constexpr int kMaterialCount = 10;

// Rows in the order of the "Material" labels after "None" and "Auto".
constexpr MaterialPreset kMaterialPresets[kMaterialCount] = {
    // mG  mTau  mInherit mPop mSpin mFlutA mFlutW mStretch mExpand mTwinkle mAdditive
    // mLife mSizeMin mSizeMax mSpawn mDrip mQuant mTurb mShape mSizeBy mRest mFric mCollide
    {0.03f, 0.3f,   2.0f,   0.13f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  0.0f, // Fragment
     1.8f,  0.012f, 0.034f, 1.0f,  0.0f, 0.0f, 0.0f, 0,    0.3f, 0.25f, 0.4f, 1.0f},
    {4.9f, 2.5f,   1.2f,  0.35f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  0.0f, // Solid
     2.2f, 0.012f, 0.03f, 1.0f,  0.0f, 0.0f, 0.0f, 1,    1.0f, 0.45f, 0.3f, 1.0f},
    {4.9f, 0.09f,  1.4f,   0.2f, 1.5f, 0.28f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, // Leaf Paper
     3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f,  0.0f, 2,    0.5f, 0.1f, 0.6f, 1.0f},
    {4.9f, 1.5f,   1.3f,   0.45f, 0.0f, 0.0f, 0.0f, 0.12f, 0.0f,  0.0f,  0.0f, // Water
     1.4f, 0.004f, 0.012f, 2.2f,  1.0f, 0.0f, 0.0f, 3,     -1.0f, 0.05f, 0.25f, 1.0f},
    {4.9f, 0.9f,   0.9f,   0.15f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f,  0.0f, 0.0f, // Viscous
     1.6f, 0.008f, 0.022f, 1.0f,  1.0f, 0.0f, 0.0f, 3,     -0.5f, 0.0f, 0.9f, 1.0f},
    {-0.9f, 0.45f, 0.8f,   0.1f, 0.8f, 0.0f, 0.0f,  0.0f, 2.2f, 0.0f, 0.5f, // Gas Fire
     2.0f,  0.02f, 0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,    1.0f, 0.0f, 0.05f, 1.0f},
    {0.0f, 0.35f,  0.7f,   0.08f, 0.0f, 0.0f, 0.0f,  0.0f, 0.0f, 1.0f, 1.0f, // Light
     1.0f, 0.006f, 0.016f, 1.6f,  0.0f, 0.0f, 0.05f, 5,    0.0f, 0.0f, 0.0f, 0.0f},
    {2.2f, 0.7f,   1.6f,  0.3f, 0.0f, 0.0f, 0.0f, 0.35f, 0.0f,  0.3f, 1.0f, // Sparks
     0.9f, 0.004f, 0.01f, 2.0f, 0.0f, 0.0f, 0.0f, 6,     -0.3f, 0.5f, 0.2f, 1.0f},
    {4.9f, 0.22f,  1.1f,   0.15f, 0.0f, 0.0f, 0.0f,  0.05f, 0.0f, 0.0f, 0.0f, // Sand Dust
     1.6f, 0.003f, 0.007f, 3.0f,  0.0f, 0.0f, 0.02f, 7,     0.0f, 0.2f, 0.5f, 1.0f},
    {3.0f, 0.6f,   1.0f,  0.12f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, // Digital
     1.2f, 0.008f, 0.02f, 1.2f,  0.0f, 1.0f, 0.0f, 8,    0.5f, 0.3f, 0.3f, 1.0f},
};

// The row of kMaterialPresets for a "Material" value, or kNoMaterial for "None" (the
// layer does not run). The value is rounded half away from zero; "Auto" (1) stands for
// `autoMaterial`, any later label for its index minus 2; the row is clamped to 0..9.
constexpr int kNoMaterial = -1;
int MaterialRowFor(float materialValue, int autoMaterial);

// The common parameters that steer a material, as the simulation receives them.
struct DebrisControls {
    float amount = 0.0f;  // "Debris"
    float collide = 1.0f; // "Collide", times the row's mCollide
    float ground = 1.0f;  // "Ground"; above 0.5 a floor is present
    float inertia = 1.0f; // "Inertia"
};

} // namespace fx::debris
