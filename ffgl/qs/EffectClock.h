// The per-instance effect clock: `time` and `deltaTime` of every frame.
// By default each instance runs on a monotonic clock from its construction; with the
// environment variable FX_DEMO_CLOCK every instance follows the host's transport time.
#pragma once

#include <cstdint>

namespace ffglqs {

// The default clock's `time` wraps to 0 after this many seconds (2 h 13 min 20 s), so
// that the float the shaders read keeps half-millisecond steps however long an
// instance lives. 8000 x 0.25 and 8000 x 13.7 are whole numbers: the HUD's 4 s scan-line
// sweep and its grain phase run on across the wrap.
constexpr double kTimeWrapSeconds = 8000.0;

struct EffectClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    float lastTime = 0.0f;    // the demonstration clock's last `time`
    int64_t lastNs = 0;       // monotonic clock of the last frame (or of construction)
    uint64_t elapsedNs = 0;   // the steps since construction, summed
};

// Nanoseconds of the process's monotonic clock (steady_clock, or the source a test set).
int64_t MonotonicNowNs();

// Replaces the monotonic source for this process (null restores steady_clock): tests
// run an instance's clock days ahead without waiting.
using MonotonicSource = int64_t (*)();
void SetMonotonicSource(MonotonicSource source);

// A clock started now.
EffectClock StartedClock(int64_t nowNs);

// Decided once per process, at the first frame of any instance.
bool DemoClockEnabled();

// Host time wrapped every 4096 s; deltaTime limited to 0 .. 0.25 s.
void AdvanceDemoClock(EffectClock& clock, double hostTime);

// Seconds since construction, wrapped every kTimeWrapSeconds; deltaTime is the step
// since the last frame, never negative: a source that steps back makes one step of 0,
// and the clock runs on from its new reading.
void AdvanceMonotonicClock(EffectClock& clock, int64_t nowNs);

// One frame's step under the process's rule.
void AdvanceClock(EffectClock& clock, double hostTime);

} // namespace ffglqs
