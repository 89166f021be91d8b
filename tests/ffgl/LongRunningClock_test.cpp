// The default clock of an instance that has run for hours, days or weeks, and of one
// whose clock source steps back: what a frame's program reads as `time` and `deltaTime`,
// through the probe effect, with the process's monotonic source replaced so that no test
// waits. This program runs without FX_DEMO_CLOCK.
#include "ProbeTest.h"
#include "TestClock.h"

#include <cmath>
#include <cstdint>

namespace {

using testsupport::kSecondNs;
constexpr int64_t kHourNs = 3600 * kSecondNs;
constexpr int64_t kDayNs = 24 * kHourNs;

// Nanoseconds of frame n at 60 frames a second.
int64_t AtFrame(int64_t n) { return n * kSecondNs / 60; }

// The step of `time` from one frame to the next, modulo the wrap.
double WrappedStep(float before, float after)
{
    return std::fmod(static_cast<double>(after) - before + ffglqs::kTimeWrapSeconds, ffglqs::kTimeWrapSeconds);
}

class LongRunningClock : public probe::ProbeTest {
protected:
    // An ordinary machine's uptime when the first instance is made.
    testsupport::TestClock clock{3 * kDayNs + 12345};
};

} // namespace

TEST_F(LongRunningClock, TimeAdvancesByTheFrameStepWithinAMillisecondAtAnyAge)
{
    struct Age {
        const char* what;
        int64_t ns;
    };
    const Age ages[] = {
        {"one hour", kHourNs},
        {"one day", kDayNs},
        {"one week", 7 * kDayNs},
        {"thirty days", 30 * kDayNs},
    };
    for (const Age& age : ages) {
        SCOPED_TRACE(age.what);
        const int64_t made = clock.Get();
        void* fx = InstantiateFast();
        ASSERT_NE(fx, nullptr);
        clock.Set(made + age.ns);
        Texel previous = Frame(fx, 0);
        // The first frame's step is the whole age, as float seconds.
        EXPECT_NEAR(previous.g, static_cast<double>(age.ns) * 1e-9, static_cast<double>(age.ns) * 1e-9 * 1e-6);
        for (int n = 1; n <= 90; ++n) {
            clock.Set(made + age.ns + AtFrame(n));
            const Texel now = Frame(fx, 0);
            const double expected = static_cast<double>(AtFrame(n) - AtFrame(n - 1)) * 1e-9;
            EXPECT_NEAR(WrappedStep(previous.r, now.r), expected, 1e-3) << "frame " << n;
            EXPECT_NEAR(now.g, expected, 1e-6) << "frame " << n;
            previous = now;
        }
        Deinstantiate(fx);
        clock.Set(clock.Get() + kHourNs);
    }
}

TEST_F(LongRunningClock, ASourceSteppingBackAnHourNeitherGoesBackNorStops)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    const int64_t made = clock.Get();
    clock.Set(made + 2 * kHourNs);
    Texel previous = Frame(fx, 0);
    for (int n = 1; n <= 20; ++n) {
        clock.Set(made + 2 * kHourNs + AtFrame(n) - (n >= 11 ? kHourNs : 0)); // set back an hour at frame 11
        const Texel now = Frame(fx, 0);
        const double step = n == 11 ? 0.0 : static_cast<double>(AtFrame(n) - AtFrame(n - 1)) * 1e-9;
        EXPECT_NEAR(now.g, step, 1e-6) << "frame " << n;
        EXPECT_NEAR(now.r - previous.r, step, 1e-3) << "frame " << n << ": no wrap is near";
        previous = now;
    }
}

TEST_F(LongRunningClock, TimeWrapsToZeroAndItsStepStaysTheFrameStep)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    const int64_t made = clock.Get();
    const int64_t wrap = static_cast<int64_t>(ffglqs::kTimeWrapSeconds) * kSecondNs;
    clock.Set(made + 3 * wrap - AtFrame(1));
    const Texel before = Frame(fx, 0);
    EXPECT_NEAR(before.r, ffglqs::kTimeWrapSeconds - 1.0 / 60.0, 1e-3);
    clock.Set(made + 3 * wrap + AtFrame(1));
    const Texel after = Frame(fx, 0);
    EXPECT_NEAR(after.r, 1.0 / 60.0, 1e-6);
    EXPECT_NEAR(after.g, 2.0 / 60.0, 1e-6) << "deltaTime is the real step across the wrap";
}
