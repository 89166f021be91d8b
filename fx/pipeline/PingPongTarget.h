// Two render targets used as a ping-pong pair: a pass reads the newest (Read) and writes
// the other (Write), then Swap makes what it wrote the newest. Carries the warm-up
// countdown of its temporal pass: after a restart the next two runs send warm = 0 and
// so ignore their history, and the history is empty again (transparent black, as a new
// pair starts): a shader that reads it while warming up reads nothing from before.
#pragma once

#include "ffgl/RenderTarget.h"

namespace fx::pipeline {

class PingPongTarget {
public:
    // Releases both targets and makes both at this size and format (the second only when
    // the first was made); on failure neither is left. The warm-up starts again.
    bool Create(int width, int height, GLenum format, const char* label);
    void Release();
    bool Exists() const { return mTargets[0].Exists() && mTargets[1].Exists(); }
    int Width() const { return mTargets[0].Width(); }
    int Height() const { return mTargets[0].Height(); }

    const ffglex::RenderTarget& Read() const { return mTargets[mIndex]; }
    ffglex::RenderTarget& Write() { return mTargets[mIndex ^ 1]; }
    // After Swap: the value before the newest (what Write will overwrite next).
    const ffglex::RenderTarget& Previous() const { return mTargets[mIndex ^ 1]; }
    void Swap() { mIndex ^= 1; }

    // Both targets to transparent black.
    void Clear();

    // Both targets cleared (where they exist) and the countdown from the start.
    void RestartWarmUp()
    {
        Clear();
        mWarm = 2;
    }
    bool IsWarm() const { return mWarm < 1; }
    float WarmFlag() const { return IsWarm() ? 1.0f : 0.0f; }
    void CountDown()
    {
        if (mWarm > 0) --mWarm;
    }

private:
    ffglex::RenderTarget mTargets[2];
    int mIndex = 0;
    int mWarm = 2;
};

} // namespace fx::pipeline
