// What the live host does, whoever asks: the module's instance and the parameter values
// sent to it, play, pause and step on the clip's clock, tempo, output size, looks and
// snapshots. The panel's widgets, the keys and a --script all call these same actions.
#pragma once

#include "EffectHost.h"
#include "FrameFeed.h"
#include "LiveOptions.h"
#include "Overwrite.h"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace live {

// The module's development parameter that lays its person mask over its output: in its
// table only with FX_MASK_VIEW set (vivor_live sets it), never saved in a look.
constexpr char kMaskView[] = "Mask_View";

class LiveSession {
public:
    // Loads the module in the current (window's) context and makes the instance at
    // `size` with the command line's look and --set values. Throws a tool error.
    LiveSession(const Options& options, render::Size size, FrameFeed& feed);
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // [SECTION] The frame
    // Renders the next frame when one is due: every frame in turn when `everyFrame`
    // (--frames, --bench), else as the clip's clock says (dropping late frames). True
    // when the effect rendered. Never waits for the decoder. `keepEvery`: on the clock,
    // but no frame dropped (the clip slows down instead). While paused nothing is
    // rendered, but the frames played go on: one a pass when `everyFrame`, else one a
    // frame period of the clip.
    bool Advance(bool everyFrame, bool keepEvery = false);
    // One frame through the module now, whatever the clock (--bench's effect alone).
    void Render(const FedFrame& frame);
    int FramesRendered() const { return mRendered; }
    // The frames the run has played, from 1, paused or not: a script's and --frames'
    // count. Without pauses, the frames rendered.
    int FramesPlayed() const { return mPlayed; }
    // The clip's frame the picture shown holds, from 1 (again after a loop or a restart).
    int ClipFrame() const { return mClipFrame; }
    bool InputEnded() const { return mFeed.Ended(); } // a clip played once is over
    double HostSeconds() const { return mHostSeconds; }
    double EffectMilliseconds() const { return mEffectMs; } // upload, process, glFinish; smoothed
    const testsupport::HostFramebuffer& Output() const { return mHost.OutputFramebuffer(); }
    render::Size OutputSize() const { return mSize; }
    render::Overwrite FileOverwrite() const { return mOverwrite; } // -y

    // [SECTION] Actions
    const tools::ParameterTable& Parameters() const { return mHost.Parameters(); }
    // What a host sees: every parameter but Mask_View. --set, a script's set and looks
    // read and write these, so that both tools take and say the same.
    const tools::ParameterTable& HostParameters() const { return mHostTable; }
    const std::vector<float>& Values() const { return mValues; }
    void SetValue(uint32_t index, float value);
    void ResetValue(uint32_t index);
    void ResetAll();
    // "Name=Value" as --set takes it. Throws a usage error with --set's messages.
    void SetByText(const std::string& assignment);
    // What SetByText() and LoadLook() would throw, changing nothing.
    void CheckSet(const std::string& assignment) const;
    void CheckLook(const std::string& path) const;
    void LoadLook(const std::string& path); // throws a tool error (--set's messages)
    void SaveLook(const std::string& path); // the host's parameters
    // The effect's output with alpha as a PNG; a frame field in `path` (snap_%04d.png)
    // takes the number of the clip frame it holds. Returns the file's name.
    std::string Snapshot(const std::string& path) const;
    // The look loaded or saved last (--look's at the start); empty when none.
    const std::string& LookPath() const { return mLookPath; }
    // Throws a usage error when `path` may not be replaced from the window even after the
    // user said so: the input, a folder; a failure when it is read-only or its folder
    // cannot be written.
    void CheckReplace(const std::string& path) const;

    bool Paused() const { return mPaused; }
    void SetPaused(bool paused);
    void Step(); // one frame, then paused
    void Restart();

    double Bpm() const { return mBpm; }
    void SetBpm(double bpm);
    // A tap at `seconds` on the caller's clock: the wall clock for the panel's button, the
    // clip's for a script. From the second tap on, the taps kept set the tempo: the last
    // eight, each less than 2 s after the one before. A tap later than that, or one not
    // after the last (the clip's clock stands still while paused), starts the count again.
    void TapTempo(double seconds);
    void SetOutputSize(render::Size size);

private:
    void sendChangedValues();

    render::EffectHost mHost;
    tools::ParameterTable mHostTable;
    FrameFeed& mFeed;
    render::Size mSize;
    std::vector<float> mValues;
    std::vector<float> mSent; // what the module has
    double mBpm;
    bool mPaused = false;
    bool mStepPending = false;
    int mRendered = 0;
    int mPlayed = 0;
    int mClipFrame = 0;
    std::chrono::steady_clock::time_point mPausedCount; // when a paused frame was last counted
    double mHostSeconds = 0.0;
    // The clip's clock in real time: host time = mClockStart + wall time since mWallStart.
    bool mClockRunning = false;
    double mClockStart = 0.0;
    std::chrono::steady_clock::time_point mWallStart;
    double mEffectMs = 0.0;
    std::deque<double> mTaps; // seconds
    std::string mInput;       // the clip played; empty for the built-in clip or a camera
    std::string mLookPath;
    render::Overwrite mOverwrite; // of the files it writes: -y
};

// A straight-alpha picture (rows bottom to top) as a PNG file, through a temporary name
// (see PendingFile.h). Throws a failure.
// Without -y a file made under its name meanwhile is not replaced: the picture is kept
// beside it and the failure says where.
void WritePng(const std::string& path, const render::Picture& straight, render::Overwrite overwrite);

} // namespace live
