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

// b - a for b >= a, as seconds; exact in 64 bits whatever the two stamps are.
double SecondsBetween(int64_t a, int64_t b)
{
    return static_cast<double>(static_cast<uint64_t>(b) - static_cast<uint64_t>(a)) * 1e-9;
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
    clock.startNs = nowNs;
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
    const int64_t now = nowNs > clock.lastNs ? nowNs : clock.lastNs;
    // Both in double, converted to float last: the wrapped time keeps its precision and
    // the step is the difference of two integers, not of two rounded floats.
    clock.time = static_cast<float>(std::fmod(SecondsBetween(clock.startNs, now), kTimeWrapSeconds));
    clock.deltaTime = static_cast<float>(SecondsBetween(clock.lastNs, now));
    clock.lastNs = now;
}

void AdvanceClock(EffectClock& clock, double hostTime)
{
    if (DemoClockEnabled())
        AdvanceDemoClock(clock, hostTime);
    else
        AdvanceMonotonicClock(clock, MonotonicNowNs());
}

} // namespace ffglqs
