// The debris layer's own targets: the piece state (four 96 x 1 RGBA32F textures; texel
// i is piece i) and the 12 x 8 atlas of the pieces' pictures, twice, as a current and a
// next set that swap every debris frame; and, rewritten every frame from the current
// set, the pieces' look records and the reach tiles that the render pass reads.
#pragma once

#include "ffgl/RenderTarget.h"

namespace fx::debris {

constexpr int kPieceCount = 96;
constexpr int kAtlasColumns = 12;
constexpr int kAtlasRows = 8;
constexpr int kAtlasCell = 32;
static_assert(kAtlasColumns * kAtlasRows == kPieceCount, "one atlas cell per piece");

// The look records: row r of texel i is record row r of piece i.
constexpr int kLookRows = 8;
// The reach tiles: a fixed grid over the picture, whatever the output size; two texels
// a tile (the pieces that show in it, those that shade it).
constexpr int kReachColumns = 96;
constexpr int kReachRows = 64;

// S0 pos, vel; S1 life, grav, ang, spin; S2 size, sd, spawned, lifeS; S3 z, vz, tilt, tspd.
enum StateTexture { kS0 = 0, kS1, kS2, kS3, kStateTextureCount };

struct DebrisSet {
    ffglex::RenderTarget state[kStateTextureCount];
    ffglex::RenderTarget atlas;
};

class DebrisTargets {
public:
    // Makes the sets, the look records and the reach tiles when they do not exist, every piece dead and
    // every cell transparent. On failure nothing is left, so the next call starts over.
    bool Ensure();
    // Deletes every target. The current-set index is kept.
    void Release();
    bool Exist() const;

    const DebrisSet& Read() const { return mSets[mCurrent]; }
    DebrisSet& Write() { return mSets[mCurrent ^ 1]; }
    void Swap() { mCurrent ^= 1; }
    int CurrentIndex() const { return mCurrent; }

    ffglex::RenderTarget& Look() { return mLook; }
    const ffglex::RenderTarget& Look() const { return mLook; }
    // The reach tiles: per tile, the pieces that can show in it (Reach, whose framebuffer
    // also writes Shade) and those that cast a floor shadow into it (Shade).
    ffglex::RenderTarget& Reach() { return mReach; }
    const ffglex::RenderTarget& Reach() const { return mReach; }
    const ffglex::RenderTarget& Shade() const { return mShade; }

private:
    DebrisSet mSets[2];
    ffglex::RenderTarget mLook;
    ffglex::RenderTarget mReach;
    ffglex::RenderTarget mShade;
    int mCurrent = 0;
};

} // namespace fx::debris
