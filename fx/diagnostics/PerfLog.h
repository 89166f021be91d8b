// Per-instance performance log: whole-frame GPU time (timestamp queries read back
// only when available), CPU time of the frame call, and one summary line every 5 s
// appended to "perf.log". Off unless FX_PERF is set or a "perf_on" marker exists in
// one of the candidate folders; the switch is re-examined every 3 s.
#pragma once

#include "ffgl/FFGLTypes.h"

#include <array>
#include <cstdint>
#include <string>

namespace fx::diagnostics {

constexpr double kPerfCheckInterval = 3.0; // seconds between enable checks
constexpr double kPerfClockJump = 10.0;    // a refresh time this far ahead means the clock jumped
constexpr double kPerfWindow = 5.0;        // seconds covered by one log line
constexpr char kPerfMarkerName[] = "perf_on";
constexpr char kPerfLogName[] = "perf.log";
constexpr char kPerfLineFormat[] =
    "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n";

struct PerfLogState {
    bool enabled = false;
    bool queriesMade = false;
    std::array<uint32_t, 8> queries{}; // ring slot s: 2s start, 2s + 1 end
    std::array<bool, 4> pending{};     // slot s issued and not yet read back
    int32_t ringPos = 0;
    double nextCheck = 0.0;
    double nextWrite = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuSum = 0.0, cpuMax = 0.0; // milliseconds
    double gpuSum = 0.0, gpuMax = 0.0; // milliseconds
    int32_t frames = 0;
    int32_t gpuSamples = 0;
    std::string folder;           // UTF-8, ends in a separator, or empty
    void* queryContext = nullptr; // current when the queries were made
};

class PerfLog {
public:
    // Once per frame call, after the host viewport is read and before the first pass.
    void FrameStart();
    // After the last pass. `info` may be null (the name is then empty).
    void FrameEnd(int outputWidth, int outputHeight, float renderScale, const PluginInfoStruct* info);
    // GL teardown: deletes the eight queries if made (in their own context); ringPos is kept.
    void ReleaseGL();

    const PerfLogState& State() const { return mState; }

private:
    void StartWindow(double now);
    void WriteLine(double now, int outputWidth, int outputHeight, float renderScale, const PluginInfoStruct* info);

    PerfLogState mState;
};

} // namespace fx::diagnostics
