#include "ffgl/qs/EffectClock.h"

#include "platform/Platform.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace ffglqs {
namespace {

std::atomic<MonotonicSource> gSource{nullptr};

int64_t SteadyNowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int64_t MonotonicNowNs()
{
    const MonotonicSource source = gSource.load(std::memory_order_relaxed);
    return source ? source() : SteadyNowNs();
}

void SetMonotonicSource(MonotonicSource source)
{
    gSource.store(source, std::memory_order_relaxed);
}

EffectClock StartedClock(int64_t nowNs)
{
    EffectClock clock;
    clock.lastNs = nowNs;
    return clock;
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

void AdvanceMonotonicClock(EffectClock& clock, int64_t nowNs)
{
    // The step as an integer (exact in 64 bits whatever the two stamps are), and the time
    // in double, wrapped before it becomes a float so that it keeps its precision.
    const uint64_t step = nowNs > clock.lastNs ? static_cast<uint64_t>(nowNs) - static_cast<uint64_t>(clock.lastNs) : 0;
    clock.lastNs = nowNs;
    clock.elapsedNs += step;
    clock.time = static_cast<float>(std::fmod(static_cast<double>(clock.elapsedNs) * 1e-9, kTimeWrapSeconds));
    clock.deltaTime = static_cast<float>(static_cast<double>(step) * 1e-9);
}

void AdvanceClock(EffectClock& clock, double hostTime)
{
    if (DemoClockEnabled())
        AdvanceDemoClock(clock, hostTime);
    else
        AdvanceMonotonicClock(clock, MonotonicNowNs());
}

} // namespace ffglqs
