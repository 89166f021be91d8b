/*
 * Gathers CPU and GPU times of whole frames and appends a summary line once per window. FrameStart
 * settles whether logging is on, collects finished GPU results and issues the start timestamp;
 * FrameEnd issues the matching end timestamp, adds the CPU time and writes the line when the
 * window is over. GPU results arrive some frames late through a ring of four query pairs, so a
 * sample counts in the window where it is collected. The switch and folder come from process-wide
 * state that instances refresh under one mutex, while the measurements belong to each instance.
 */
#include "fx/diagnostics/PerfLog.h"

#include "ffgl/ContextRelease.h"
#include "fx/diagnostics/DiagnosticsHooks.h"
#include "platform/Platform.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace fx::diagnostics {

namespace {

// Re-reads FX_PERF and looks for a marker, at most every kPerfCheckInterval for
// the whole process (or at once when the clock has jumped back).
void refreshSharedState(double now)
{
    SharedPerfState& shared = SharedState();
    // With nextRefresh at 103, a clock at 101 returns here. If the clock falls back to 50, 103
    // exceeds 50 + 10 and the refresh runs at once instead of 53 seconds later.
    if (now < shared.nextRefresh && shared.nextRefresh <= now + kPerfClockJump) return;
    shared.nextRefresh = now + kPerfCheckInterval;

    DiagnosticsHooks& hooks = Hooks();
    shared.enabled = hooks.getEnv("FX_PERF").has_value();
    shared.folder.clear();
    const std::vector<std::string>& candidates = CandidateFolders();
    bool marker = false;
    for (const std::string& candidate : candidates) {
        // The names are joined without a separator, so a candidate folder must already end in one.
        // The first folder holding the marker wins.
        if (hooks.pathExists(candidate + kPerfMarkerName)) {
            shared.enabled = true;
            shared.folder = candidate;
            marker = true;
            break;
        }
    }
    // With FX_PERF alone the log goes to the first candidate; with no candidates the folder stays
    // empty and the path is the bare file name.
    if (shared.enabled && !marker && !candidates.empty()) shared.folder = candidates.front();
}

} // namespace

// Leaves the query ring alone, so pairs still in flight survive the change of window.
void PerfLog::StartWindow(double now)
{
    mState.nextWrite = now + kPerfWindow;
    mState.windowStart = now;
    mState.cpuSum = mState.cpuMax = 0.0;
    mState.gpuSum = mState.gpuMax = 0.0;
    mState.frames = 0;
    mState.gpuSamples = 0;
}

void PerfLog::FrameStart()
{
    const double now = Hooks().monotonicSeconds();

    // [SECTION] Enable rule
    if (now >= mState.nextCheck) {
        mState.nextCheck = now + kPerfCheckInterval;
        // Instances rendering on several threads share the process-wide state.
        static std::mutex sharedMutex;
        bool enabled = false;
        {
            std::lock_guard<std::mutex> lock(sharedMutex);
            refreshSharedState(now);
            const SharedPerfState& shared = SharedState();
            mState.folder = shared.folder;
            enabled = shared.enabled;
        }
        if (!enabled) {
            mState.enabled = false;
            return;
        }
        // Only the change from off to on opens a window. Restarting it at each 3 s check would
        // keep moving the 5 s deadline ahead, and no line would be written.
        if (!mState.enabled) {
            StartWindow(now);
            mState.enabled = true;
        }
    }
    if (!mState.enabled) return;

    // [SECTION] Frame-start timing
    mState.frameStart = now;
    if (!mState.queriesMade) {
        glGenQueries(static_cast<GLsizei>(mState.queries.size()), mState.queries.data());
        mState.queryContext = platform::CurrentGLContext();
        mState.queriesMade = true;
        mState.pending.fill(false);
        mState.ringPos = 0;
    }
    // Collect every pair whose result has arrived; never wait for one that has not.
    for (size_t slot = 0; slot < mState.pending.size(); ++slot) {
        if (!mState.pending[slot]) continue;
        GLint available = 0;
        // Asking about the end query is enough: the start of the pair was issued earlier with the
        // same target, so its result is there too. Slot 1 uses queries 2 and 3.
        glGetQueryObjectiv(mState.queries[2 * slot + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;
        GLuint64 start = 0, end = 0;
        glGetQueryObjectui64v(mState.queries[2 * slot], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(mState.queries[2 * slot + 1], GL_QUERY_RESULT, &end);
        mState.pending[slot] = false;
        // The values are unsigned, so a reversed pair would wrap to a huge duration; it is
        // dropped. A start of 5,000,000 ns and an end of 9,500,000 ns give 4.5 ms.
        if (start < end) {
            const double ms = static_cast<double>(end - start) / 1e6;
            mState.gpuSum += ms;
            mState.gpuSamples += 1;
            mState.gpuMax = std::max(mState.gpuMax, ms);
        }
    }
    // All four pairs in flight: this frame is not GPU-timed.
    if (!mState.pending[static_cast<size_t>(mState.ringPos)])
        glQueryCounter(mState.queries[2 * static_cast<size_t>(mState.ringPos)], GL_TIMESTAMP);
}

void PerfLog::FrameEnd(int outputWidth, int outputHeight, float renderScale, const PluginInfoStruct* info)
{
    if (!mState.enabled) return;
    const double now = Hooks().monotonicSeconds();

    // ringPos has not moved since FrameStart, so this is the slot whose start was stamped. If that
    // slot was still pending there, it still is here, and no end is issued.
    const size_t slot = static_cast<size_t>(mState.ringPos);
    if (mState.queriesMade && !mState.pending[slot]) {
        glQueryCounter(mState.queries[2 * slot + 1], GL_TIMESTAMP);
        mState.pending[slot] = true;
        mState.ringPos = (mState.ringPos + 1) % 4;
    }

    const double cpu = (now - mState.frameStart) * 1000.0;
    mState.cpuSum += cpu;
    mState.frames += 1;
    mState.cpuMax = std::max(mState.cpuMax, cpu);

    if (now < mState.nextWrite) return;
    WriteLine(now, outputWidth, outputHeight, renderScale, info);
    StartWindow(now);
}

void PerfLog::WriteLine(double now, int outputWidth, int outputHeight, float renderScale, const PluginInfoStruct* info)
{
    // The 1 ms floor keeps the division finite when hardly any time has passed.
    const double fps = mState.frames / std::max(now - mState.windowStart, 0.001);
    const double cpuAverage = mState.cpuSum / std::max(mState.frames, 1);
    // With no GPU sample in the window the average prints as -1.00, which sets it apart from a
    // measured zero.
    const double gpuAverage = mState.gpuSamples > 0 ? mState.gpuSum / mState.gpuSamples : -1.0;

    DiagnosticsHooks& hooks = Hooks();
    const std::string timestamp = hooks.localTimestamp();
    // The name field is 16 characters and need not be terminated.
    std::string name;
    if (info) {
        const char* field = info->PluginName;
        name.assign(field, std::find(field, field + sizeof info->PluginName, '\0'));
    }

    const auto format = [&](char* out, size_t size) {
        return std::snprintf(out, size, kPerfLineFormat, timestamp.c_str(), name.c_str(), outputWidth, outputHeight,
                             static_cast<double>(renderScale) * 100.0, fps, gpuAverage, mState.gpuMax, cpuAverage,
                             mState.cpuMax);
    };
    // The first pass only measures, the second writes. The extra byte holds the terminator, which
    // is left out of the appended text.
    const int length = format(nullptr, 0);
    if (length <= 0) return;
    std::vector<char> line(static_cast<size_t>(length) + 1);
    format(line.data(), line.size());
    // A missing folder or a file that cannot be opened drops the line silently.
    hooks.appendToFile(mState.folder + kPerfLogName, std::string(line.data(), static_cast<size_t>(length)));
}

void PerfLog::ReleaseGL()
{
    if (mState.queriesMade) {
        for (uint32_t query : mState.queries)
            ffglex::ReleaseInContext(mState.queryContext, ffglex::GlKind::Query, query);
        mState.queries.fill(0);
    }
    // Results in flight are given up with their queries; the next enabled FrameStart makes a new
    // set in the context current then.
    mState.queryContext = nullptr;
    mState.queriesMade = false;
    mState.pending.fill(false);
}

} // namespace fx::diagnostics
