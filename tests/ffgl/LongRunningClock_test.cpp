// The default clock of an instance that has run for hours, days or weeks, and of one
// whose clock source steps back: what a frame's program reads as `time` and `deltaTime`,
// through the probe effect, with the process's monotonic source replaced so that no test
// waits. This program runs without FX_DEMO_CLOCK.
#include "ProbeTest.h"
#include "ffgl/qs/EffectClock.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kSecondNs = 1000000000;
constexpr int64_t kHourNs = 3600 * kSecondNs;
constexpr int64_t kDayNs = 24 * kHourNs;

// The test's clock: an ordinary machine's uptime when the instance is made.
int64_t gNowNs = 0;
int64_t TestNow() { return gNowNs; }

// Nanoseconds of frame n at 60 frames a second.
int64_t AtFrame(int64_t n) { return n * kSecondNs / 60; }

// The step of `time` from one frame to the next, modulo the wrap.
double WrappedStep(float before, float after)
{
    return std::fmod(static_cast<double>(after) - before + ffglqs::kTimeWrapSeconds, ffglqs::kTimeWrapSeconds);
}

class LongRunningClock : public probe::ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        gNowNs = 3 * kDayNs + 12345;
        ffglqs::SetMonotonicSource(&TestNow);
    }
    void TearDown() override
    {
        ffglqs::SetMonotonicSource(nullptr);
        ProbeTest::TearDown();
    }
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
        const int64_t made = gNowNs;
        void* fx = InstantiateFast();
        ASSERT_NE(fx, nullptr);
        gNowNs = made + age.ns;
        Texel previous = Frame(fx, 0);
        // The first frame's step is the whole age, as float seconds.
        EXPECT_NEAR(previous.g, static_cast<double>(age.ns) * 1e-9, static_cast<double>(age.ns) * 1e-9 * 1e-6);
        for (int n = 1; n <= 90; ++n) {
            gNowNs = made + age.ns + AtFrame(n);
            const Texel now = Frame(fx, 0);
            const double expected = static_cast<double>(AtFrame(n) - AtFrame(n - 1)) * 1e-9;
            EXPECT_NEAR(WrappedStep(previous.r, now.r), expected, 1e-3) << "frame " << n;
            EXPECT_NEAR(now.g, expected, 1e-6) << "frame " << n;
            previous = now;
        }
        Deinstantiate(fx);
        gNowNs += age.ns + kHourNs;
    }
}

TEST_F(LongRunningClock, ASourceSteppingBackAnHourNeitherGoesBackNorStops)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    const int64_t made = gNowNs;
    gNowNs = made + 2 * kHourNs;
    Texel previous = Frame(fx, 0);
    for (int n = 1; n <= 20; ++n) {
        gNowNs = made + 2 * kHourNs + AtFrame(n) - (n >= 11 ? kHourNs : 0); // set back an hour at frame 11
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
    const int64_t made = gNowNs;
    const int64_t wrap = static_cast<int64_t>(ffglqs::kTimeWrapSeconds) * kSecondNs;
    gNowNs = made + 3 * wrap - AtFrame(1);
    const Texel before = Frame(fx, 0);
    EXPECT_NEAR(before.r, ffglqs::kTimeWrapSeconds - 1.0 / 60.0, 1e-3);
    gNowNs = made + 3 * wrap + AtFrame(1);
    const Texel after = Frame(fx, 0);
    EXPECT_NEAR(after.r, 1.0 / 60.0, 1e-6);
    EXPECT_NEAR(after.g, 2.0 / 60.0, 1e-6) << "deltaTime is the real step across the wrap";
}
