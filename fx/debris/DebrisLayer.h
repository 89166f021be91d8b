// The debris layer: 96 pieces that break off the moving body, fly, collide, bounce and
// fade, drawn over the effect picture as the frame's final pass. Owns its passes, its
// targets, its hold on the shared capture target and its clock; the frame asks it to
// get ready at the render size, has the main pass draw into its capture target, and
// then runs it.
#pragma once

#include "ffgl/FullScreenQuad.h"
#include "fx/SharedTargetPool.h"
#include "fx/debris/DebrisAtlas.h"
#include "fx/debris/DebrisFrame.h"
#include "fx/debris/DebrisRender.h"
#include "fx/debris/DebrisSimulation.h"
#include "fx/debris/DebrisTargets.h"

#include <string>

namespace fx::debris {

// The fragment texts of the layer's programs (the render text without its version and
// shape lines).
struct DebrisSources {
    std::string simulation;
    std::string atlas;
    std::string look;
    std::string reach;
    std::string backdrop;
    std::string render;
    static DebrisSources Standard();
};

class DebrisLayer {
public:
    DebrisLayer();

    // True when the layer can run at a render size of width x height with the material
    // of `materialRow`: its programs are compiled (a failure, whichever program and
    // whenever it is first needed, releases everything and is remembered until
    // Release), the capture target of that size is held and the piece state exists. A
    // new size keeps the pieces.
    bool Ensure(int width, int height, int materialRow);
    // The target the main pass draws into in a debris frame; null when none is held.
    ffglex::RenderTarget* CaptureTarget() const { return mCapture ? &mCapture->target : nullptr; }
    // One debris frame, after a main pass into the capture target: simulation, atlas
    // capture, swap, look records, reach tiles, render into the framebuffer bound now.
    void Run(DebrisFrame& frame, const ffglex::FullScreenQuad& quad);
    // Deletes every GL object and forgets a compile failure; the next Ensure starts with
    // no pieces. The clock, the frame counter and the current-set index carry on.
    void Release();

    // Replaces the programs' texts; takes effect at the next compile.
    void UseSources(DebrisSources sources) { mSources = std::move(sources); }

    // [SECTION] Read-only views for tests and tools
    const DebrisTargets& Targets() const { return mTargets; }
    bool ProgramsReady(int materialRow) const;
    bool ProgramsFailed() const { return mProgramsFailed; }
    int CaptureWidth() const { return mCaptureWidth; }
    int CaptureHeight() const { return mCaptureHeight; }
    int FrameCounter() const { return mFrameCounter; }
    float Clock() const { return mClock; }

private:
    bool EnsurePrograms(int materialRow);
    void ReleasePrograms();

    DebrisSources mSources;
    DebrisSimulation mSimulation;
    DebrisAtlas mAtlas;
    DebrisLook mLook;
    DebrisReach mReach;
    DebrisRender mRender;
    DebrisTargets mTargets;
    fx::SharedTargetHolder mCapture = nullptr;
    int mCaptureWidth = 0;
    int mCaptureHeight = 0;
    int mFrameCounter = 0;
    float mClock = 0.0f;
    bool mProgramsFailed = false;
};

} // namespace fx::debris
