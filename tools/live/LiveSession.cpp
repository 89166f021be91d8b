/*
 * Drives one effect instance with frames from a FrameFeed. Advance() decides from the pause state,
 * a pending step and the clip's clock whether to take a frame, and Render() puts it through the
 * module. Setters change mValues alone; the next Render() sends what differs from mSent, so edits
 * between two frames arrive together. Pause, step and restart clear mClockRunning, directly or in
 * Advance(), which anchors the clock anew at the next frame timed by it.
 */
#include "LiveSession.h"

#include "FramePattern.h"
#include "LookFile.h"
#include "OutputGuard.h"
#include "ParameterBinding.h"
#include "PendingFile.h"
#include "PngEncoder.h"
#include "ToolError.h"

#include <algorithm>

namespace live {
namespace {

using Clock = std::chrono::steady_clock;

// A clock this far ahead of the frames (an effect slower than the clip) starts again at
// the next frame, so the clip slows down instead of skipping.
constexpr double kClockSlack = 0.25;
// Seconds. The longest gap still counted, which makes 30 BPM the slowest tempo that can be tapped.
constexpr double kTapWindow = 2.0;
constexpr size_t kTapsKept = 8;

} // namespace

LiveSession::LiveSession(const Options& options, render::Size size, FrameFeed& feed)
    : mHost(options.module, render::EffectHost::Context::Current),
      mFeed(feed),
      mSize(size),
      mBpm(options.bpm),
      mInput(options.camera.empty() ? options.input : ""),
      mLookPath(options.lookPath),
      mOverwrite(options.overwrite ? render::Overwrite::Allow : render::Overwrite::Refuse)
{
    mHost.Instantiate(size);
    // mValues has an entry for each module parameter, Mask_View included, so that its positions
    // serve as the module's indices.
    for (const tools::ParameterInfo& p : Parameters()) {
        mValues.push_back(p.defaultValue);
        if (p.name != kMaskView) mHostTable.push_back(p);
    }
    // Copied before --look and --set are applied: the module is taken to start at its defaults, so
    // the first Render() sends just the values that differ.
    mSent = mValues;
    const render::ParameterPlan plan(mHostTable, options.sets, {}, options.look);
    for (const auto& [index, value] : plan.ValuesAt(0.0)) mValues[index] = value;
}

// [SECTION] The frame

bool LiveSession::Advance(bool everyFrame, bool keepEvery)
{
    if (mPaused && !mStepPending) {
        const Clock::time_point now = Clock::now();
        // A rate below 1 counts as 1, which avoids a division by zero and keeps the period at one
        // second or less.
        const double period = 1.0 / std::max(1.0, mFeed.FrameRate());
        if (everyFrame || std::chrono::duration<double>(now - mPausedCount).count() >= period) {
            ++mPlayed;
            mPausedCount = now;
        }
        return false;
    }
    FedFrame frame;
    if (everyFrame || mStepPending) {
        // With no frame ready a step stays pending, and the next call tries again.
        if (!mFeed.TryTake(frame)) return false;
    } else if (mFeed.Live()) {
        bool taken = false;
        while (mFeed.TryTake(frame)) taken = true; // the newest picture
        if (!taken) return false;
    } else {
        double due = 0.0;
        if (!mFeed.PeekTime(due)) return false;
        const Clock::time_point now = Clock::now();
        // The first frame sets the clock to its own time, so it is due at once. Anchored at 2.0 s,
        // the clock reads 2.08 after 0.08 s: of frames due at 2.033, 2.067 and 2.1 the second is
        // rendered, the first dropped unless `keepEvery`, and the third stays in the feed.
        if (!mClockRunning) {
            mClockRunning = true;
            mClockStart = due;
            mWallStart = now;
        }
        const double clock = mClockStart + std::chrono::duration<double>(now - mWallStart).count();
        if (due > clock) return false;
        mFeed.TryTake(frame);
        while (!keepEvery && mFeed.PeekTime(due) && due <= clock) mFeed.TryTake(frame); // late frames are dropped
        if (clock - frame.hostSeconds > kClockSlack) mClockRunning = false;
    }
    if (mStepPending) {
        mStepPending = false;
        mClockRunning = false; // play goes on from this frame
    }
    if (frame.picture.width != mSize.width || frame.picture.height != mSize.height) return false; // before a resize
    Render(frame);
    ++mPlayed;
    return true;
}

void LiveSession::Render(const FedFrame& frame)
{
    sendChangedValues();
    // The effect alone as vivor_render --bench times it: upload, process, and its GPU work
    // finished (llvmpipe's timer queries bracket the submission, not the work).
    const Clock::time_point start = Clock::now();
    mHost.Upload(frame.picture);
    mHost.Process(frame.hostSeconds, mBpm);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Each new time weighs a tenth: 20 ms followed by 30 gives 21. The first is taken whole, as
    // there is no average yet.
    mEffectMs = mRendered > 0 ? 0.9 * mEffectMs + 0.1 * ms : ms;
    mHostSeconds = frame.hostSeconds;
    mClipFrame = frame.clipFrame;
    ++mRendered;
}

void LiveSession::sendChangedValues()
{
    for (size_t i = 0; i < mValues.size(); ++i) {
        if (mValues[i] == mSent[i]) continue;
        mHost.SetParameter(static_cast<uint32_t>(i), mValues[i]);
        mSent[i] = mValues[i];
    }
}

// [SECTION] Parameters and looks

void LiveSession::SetValue(uint32_t index, float value)
{
    if (index >= mValues.size()) return;
    const tools::ParameterInfo& p = Parameters()[index];
    // An option's value is a label's index: with four labels, 7 becomes 3.
    mValues[index] = p.isOption ? std::clamp(value, 0.0f, static_cast<float>(p.labels.size()) - 1.0f)
                                : std::clamp(value, p.min, p.max);
}

void LiveSession::ResetValue(uint32_t index)
{
    if (index < mValues.size()) mValues[index] = Parameters()[index].defaultValue;
}

void LiveSession::ResetAll()
{
    for (uint32_t i = 0; i < mValues.size(); ++i) ResetValue(i);
}

namespace {

render::ParameterPlan planOf(const tools::ParameterTable& table, const std::string& assignment)
{
    const size_t eq = assignment.find('=');
    // The split is at the first '=': "Hue=0.6" gives "Hue" and "0.6", while "Hue", "=0.6" and
    // "Hue=" throw.
    if (eq == std::string::npos || eq == 0 || eq + 1 == assignment.size())
        throw render::UsageError("set needs Name=Value, e.g. set Hue=0.6, not \"" + assignment + "\"");
    return render::ParameterPlan(table, {{assignment.substr(0, eq), assignment.substr(eq + 1), ""}}, {});
}

} // namespace

void LiveSession::SetByText(const std::string& assignment)
{
    for (const auto& [index, value] : planOf(mHostTable, assignment).ValuesAt(0.0)) mValues[index] = value;
}

void LiveSession::CheckSet(const std::string& assignment) const { planOf(mHostTable, assignment); }

void LiveSession::CheckLook(const std::string& path) const
{
    render::ParameterPlan(mHostTable, {}, {}, render::ReadLook(path));
}

void LiveSession::LoadLook(const std::string& path)
{
    // Built before a value changes, so a look that throws here leaves the values and mLookPath as
    // they were. Parameters the plan does not return keep their present value.
    const render::ParameterPlan plan(mHostTable, {}, {}, render::ReadLook(path));
    for (const auto& [index, value] : plan.ValuesAt(0.0)) mValues[index] = value;
    mLookPath = path;
}

void LiveSession::SaveLook(const std::string& path)
{
    std::vector<float> values;
    // Uses p.index, not the row: with Mask_View left out, rows after it move up by one while their
    // indices stay.
    for (const tools::ParameterInfo& p : mHostTable) values.push_back(mValues[p.index]);
    render::WriteLook(path, mHostTable, values);
    mLookPath = path;
}

void LiveSession::CheckReplace(const std::string& path) const
{
    render::OutputGuard guard(mInput, render::Overwrite::Allow);
    if (guard.IsInput(path))
        throw render::UsageError("\"" + path + "\" is the clip played; the look is saved under another name, never over it");
    guard.File(path);
}

std::string LiveSession::Snapshot(const std::string& path) const
{
    render::Picture picture;
    mHost.ReadBack(picture);
    // PNG stores straight alpha, the effect's output is premultiplied: red 0.25 at alpha 0.5
    // becomes 0.5.
    render::Unpremultiply(picture.rgba.data(), picture.pixels());
    const std::string named = render::IsFramePattern(path) ? render::FramePath(path, mClipFrame) : path;
    WritePng(named, picture, mOverwrite);
    return named;
}

void WritePng(const std::string& path, const render::Picture& straight, render::Overwrite overwrite)
{
    const std::vector<uint8_t> bytes = render::PngEncoder(straight.width, straight.height).Encode(straight);
    render::PendingFile file(path, overwrite);
    file.Write(bytes.data(), bytes.size());
    try {
        file.Commit();
    } catch (const render::NameTaken& taken) {
        throw render::Failure(std::string(taken.what()) + "; the picture was kept as \"" + render::KeepBeside(file) +
                              "\"");
    }
}

// [SECTION] Transport, tempo, size

void LiveSession::SetPaused(bool paused)
{
    if (paused && !mPaused) mPausedCount = Clock::now(); // the next frame period on
    mPaused = paused;
    // Cleared on resuming too, or the time spent paused would count as lateness and frames would
    // be dropped.
    mClockRunning = false;
}

void LiveSession::Step()
{
    if (!mPaused) mPausedCount = Clock::now();
    mPaused = true;
    mStepPending = true;
}

void LiveSession::Restart()
{
    mFeed.Restart();
    mClockRunning = false;
}

void LiveSession::SetBpm(double bpm) { mBpm = std::clamp(bpm, 1.0, 999.0); }

void LiveSession::TapTempo(double seconds)
{
    // Clearing on a tap not after the last keeps the times strictly rising, so the divisor below
    // is above zero.
    if (!mTaps.empty() && (seconds - mTaps.back() > kTapWindow || seconds <= mTaps.back())) mTaps.clear();
    mTaps.push_back(seconds);
    if (mTaps.size() > kTapsKept) mTaps.pop_front();
    if (mTaps.size() < 2) return;
    // Taps enclose one beat fewer than their number: 0, 0.5, 1.0 and 1.5 s give 60 * 3 / 1.5 =
    // 120.
    SetBpm(60.0 * static_cast<double>(mTaps.size() - 1) / (mTaps.back() - mTaps.front()));
}

void LiveSession::SetOutputSize(render::Size size)
{
    if (size.width == mSize.width && size.height == mSize.height) return;
    // The module goes first: if Resize() throws, mSize and the feed keep the old size. Advance()
    // discards frames that still arrive in it.
    mHost.Resize(size);
    mSize = size;
    mFeed.SetOutputSize(size);
}

} // namespace live
