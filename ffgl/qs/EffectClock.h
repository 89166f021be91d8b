// The per-instance effect clock: `time` and `deltaTime` of every frame.
// By default each instance runs on the wall clock from its construction; with the
// environment variable FX_DEMO_CLOCK every instance follows the host's transport time.
#pragma once

#include <cstdint>

namespace ffglqs {

struct EffectClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    float lastTime = 0.0f;
    int64_t startStampNs = 0; // wall clock at construction
};

// Nanoseconds of the system wall clock.
int64_t WallClockNowNs();

// Decided once per process, at the first frame of any instance.
bool DemoClockEnabled();

// Host time wrapped every 4096 s; deltaTime limited to 0 .. 0.25 s.
void AdvanceDemoClock(EffectClock& clock, double hostTime);

// Seconds since construction; deltaTime unclamped.
void AdvanceWallClock(EffectClock& clock, int64_t nowNs);

// One frame's step under the process's rule.
void AdvanceClock(EffectClock& clock, double hostTime);

} // namespace ffglqs
