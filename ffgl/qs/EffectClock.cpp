#include "ffgl/qs/EffectClock.h"

#include "platform/Platform.h"

#include <chrono>
#include <cmath>

namespace ffglqs {

int64_t WallClockNowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool DemoClockEnabled()
{
    static const bool enabled = platform::HasEnvironmentVariable("FX_DEMO_CLOCK");
    return enabled;
}

void AdvanceDemoClock(EffectClock& clock, double hostTime)
{
    const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
    const float d = t - clock.lastTime;
    // Written so that a NaN difference lands in the last branch.
    if (d > 0.25f)
        clock.deltaTime = 0.25f;
    else if (d > 0.0f)
        clock.deltaTime = d;
    else
        clock.deltaTime = 0.0f;
    clock.time = t;
    clock.lastTime = t;
}

void AdvanceWallClock(EffectClock& clock, int64_t nowNs)
{
    const float t = static_cast<float>(nowNs - clock.startStampNs) / 1000000.0f / 1000.0f;
    clock.deltaTime = t - clock.lastTime;
    clock.time = t;
    clock.lastTime = t;
}

void AdvanceClock(EffectClock& clock, double hostTime)
{
    if (DemoClockEnabled())
        AdvanceDemoClock(clock, hostTime);
    else
        AdvanceWallClock(clock, WallClockNowNs());
}

} // namespace ffglqs
