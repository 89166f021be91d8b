#include "fx/debris/DebrisTargets.h"

#include "fx/pipeline/PassDraw.h"

namespace fx::debris {

bool DebrisTargets::Ensure()
{
    if (Exist()) return true;
    static constexpr const char* kStateLabels[kStateTextureCount] = {"debris state 0", "debris state 1",
                                                                     "debris state 2", "debris state 3"};
    bool made = true;
    for (DebrisSet& set : mSets) {
        for (int s = 0; s < kStateTextureCount; ++s)
            made = made && set.state[s].Create(kPieceCount, 1, GL_RGBA32F, kStateLabels[s]);
        made = made && set.atlas.Create(kAtlasColumns * kAtlasCell, kAtlasRows * kAtlasCell, GL_RGBA8, "debris atlas");
    }
    made = made && mLook.Create(kPieceCount, kLookRows, GL_RGBA32F, "debris look");
    made = made && mReach.Create(kReachColumns, kReachRows, GL_RGBA32F, "debris reach tiles");
    made = made && mShade.Create(kReachColumns, kReachRows, GL_RGBA32F, "debris shade tiles");
    // The reach pass writes both sets of a tile in one draw.
    made = made && fx::pipeline::AttachMoreOutputs(mReach, {mShade.Texture()});
    if (!made) {
        Release();
        return false;
    }
    // Every new target starts transparent black, so the piece states and atlases start
    // empty; the look records and the reach tiles are rewritten every frame anyway.
    return true;
}

void DebrisTargets::Release()
{
    for (DebrisSet& set : mSets) {
        for (ffglex::RenderTarget& state : set.state) state.Release();
        set.atlas.Release();
    }
    mLook.Release();
    mReach.Release();
    mShade.Release();
}

bool DebrisTargets::Exist() const
{
    for (const DebrisSet& set : mSets) {
        for (const ffglex::RenderTarget& state : set.state)
            if (!state.Exists()) return false;
        if (!set.atlas.Exists()) return false;
    }
    return mLook.Exists() && mReach.Exists() && mShade.Exists();
}

} // namespace fx::debris
