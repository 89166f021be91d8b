/*
 * Brings the debris effect up and runs it frame by frame. Ensure obtains the programs, the shared
 * capture target and the piece targets, and Run then takes the passes through one frame in a fixed
 * order. Run returns without drawing unless a capture is held and the row's programs are ready, so
 * Ensure has to succeed first for the same row. The passes exchange their results through mTargets
 * and read the frame record, whose capture, aspect, clock, seed and material are filled in before
 * the first of them.
 */
#include "fx/debris/DebrisLayer.h"

#include "fx/shaders/DebrisPrograms.h"
#include "fx/shaders/DebrisRenderFS.h"

#include <climits>
#include <cmath>

namespace fx::debris {

DebrisSources DebrisSources::Standard()
{
    return {fx::shaders::DebrisSimulationSource(), fx::shaders::DebrisAtlasSource(), fx::shaders::DebrisLookSource(),
            fx::shaders::DebrisReachSource(),      fx::shaders::kDebrisBackdropFS,   fx::shaders::DebrisRenderText()};
}

DebrisLayer::DebrisLayer() : mSources(DebrisSources::Standard()) { }

bool DebrisLayer::ProgramsReady(int materialRow) const
{
    return mSimulation.IsReady() && mAtlas.IsReady() && mLook.IsReady() && mReach.IsReady() &&
        mRender.IsReady(kMaterialPresets[materialRow].mShape);
}

bool DebrisLayer::EnsurePrograms(int materialRow)
{
    if (ProgramsReady(materialRow)) return true;
    if (mProgramsFailed) return false;
    // The chain stops at the first failure, and a pass that is already compiled answers at once,
    // so a new material row costs at most one more render variant.
    const bool compiled = mSimulation.Ensure(mSources.simulation) && mAtlas.Ensure(mSources.atlas) &&
        mLook.Ensure(mSources.look) && mReach.Ensure(mSources.reach) &&
        mRender.Ensure(mSources.backdrop, mSources.render, kMaterialPresets[materialRow].mShape);
    if (!compiled) {
        // The layer stays off until teardown: nothing it holds is needed before then.
        Release();
        // Set after Release, which clears this flag; the other way round, each later Ensure would
        // try the compile again.
        mProgramsFailed = true;
    }
    return compiled;
}

void DebrisLayer::ReleasePrograms()
{
    mSimulation.Release();
    mAtlas.Release();
    mLook.Release();
    mReach.Release();
    mRender.Release();
}

bool DebrisLayer::Ensure(int width, int height, int materialRow)
{
    if (width <= 0 || height <= 0 || materialRow < 0 || materialRow >= kMaterialCount) return false;
    if (!EnsurePrograms(materialRow)) return false;
    if (!fx::AcquireSharedTarget(mCapture, width, height)) return false;
    // A change of size alone falls through to mTargets.Ensure, which returns early when the
    // targets exist, so the pieces survive a resize.
    if (mTargets.Exist() && width == mCaptureWidth && height == mCaptureHeight) return true;
    if (!mTargets.Ensure()) return false;
    mCaptureWidth = width;
    mCaptureHeight = height;
    return true;
}

void DebrisLayer::Run(DebrisFrame& frame, const ffglex::FullScreenQuad& quad)
{
    if (!mCapture || frame.materialRow < 0 || frame.materialRow >= kMaterialCount || !ProgramsReady(frame.materialRow))
        return;
    frame.capture = mCapture->target.Texture();
    frame.aspect = mCaptureHeight < 1 ? 1.7778f
                                      : static_cast<float>(mCaptureWidth) / static_cast<float>(mCaptureHeight);
    // Wrapping keeps the float fine enough for small steps: 4095.99 plus 0.02 becomes about 0.01.
    mClock = std::fmod(mClock + frame.frameDt, 4096.0f);
    frame.clock = mClock;
    // The frame number is the step of the frame's random draws (an integer hash, as good
    // at any count); wrap it before int overflows.
    mFrameCounter = mFrameCounter == INT_MAX ? 0 : mFrameCounter + 1;
    frame.seed = mFrameCounter;
    frame.material = &kMaterialPresets[frame.materialRow];

    // Simulation (four stages), atlas capture, swap, look records, reach tiles, render.
    mSimulation.Run(frame, mTargets, quad);
    mAtlas.Run(frame, mTargets, quad);
    // From here Read() yields the state just simulated; without the swap the look and render
    // passes would show the previous frame's pieces.
    mTargets.Swap();
    mLook.Run(frame, mTargets, quad);
    mReach.Run(frame, mTargets, quad);
    mRender.Run(frame, mTargets, quad);
}

void DebrisLayer::Release()
{
    ReleasePrograms();
    fx::ReleaseSharedTarget(mCapture);
    mTargets.Release();
    mCaptureWidth = mCaptureHeight = 0;
    mProgramsFailed = false;
}

} // namespace fx::debris
