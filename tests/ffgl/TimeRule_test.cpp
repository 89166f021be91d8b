// The effect clock as pure functions with injected times: the default monotonic clock
// that starts at the instance's construction, and the demonstration clock that follows the
// host's transport. This program runs without FX_DEMO_CLOCK.
#include "ffgl/qs/EffectClock.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using ffglqs::EffectClock;

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kStart = 1700000LL * kSecond; // an ordinary monotonic stamp (uptime)

} // namespace

TEST(MonotonicClock, FirstFrameStepIsTheWholeTimeSinceConstruction)
{
    EffectClock clock = ffglqs::StartedClock(kStart);
    ffglqs::AdvanceMonotonicClock(clock, kStart + 2500 * 1000000LL);
    EXPECT_FLOAT_EQ(clock.time, 2.5f);
    EXPECT_EQ(clock.deltaTime, clock.time);
}

TEST(MonotonicClock, StepsAreDifferencesOfSecondsSinceConstruction)
{
    EffectClock clock = ffglqs::StartedClock(kStart);
    ffglqs::AdvanceMonotonicClock(clock, kStart + 1 * kSecond);
    ffglqs::AdvanceMonotonicClock(clock, kStart + 1 * kSecond + 16666667);
    EXPECT_NEAR(clock.time, 1.0166667f, 1e-6f);
    EXPECT_NEAR(clock.deltaTime, 0.0166667f, 1e-6f);

    // Same instant again: no step.
    ffglqs::AdvanceMonotonicClock(clock, kStart + 1 * kSecond + 16666667);
    EXPECT_EQ(clock.deltaTime, 0.0f);
}

TEST(MonotonicClock, ASourceSteppingBackMakesOneStepOfZeroAndRunsOn)
{
    EffectClock clock = ffglqs::StartedClock(kStart);
    ffglqs::AdvanceMonotonicClock(clock, kStart + 10 * kSecond);
    ffglqs::AdvanceMonotonicClock(clock, kStart + 4 * kSecond);
    EXPECT_FLOAT_EQ(clock.time, 10.0f);
    EXPECT_EQ(clock.deltaTime, 0.0f);
    // Before the construction stamp: another step of 0.
    ffglqs::AdvanceMonotonicClock(clock, kStart - 2 * kSecond);
    EXPECT_FLOAT_EQ(clock.time, 10.0f);
    EXPECT_EQ(clock.deltaTime, 0.0f);
    // From there on, ordinary steps from the new reading.
    ffglqs::AdvanceMonotonicClock(clock, kStart - 2 * kSecond + 250000000);
    EXPECT_FLOAT_EQ(clock.time, 10.25f);
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.25f);
}

TEST(MonotonicClock, FrameStepsKeepMillisecondsAtAnyAge)
{
    // 60 frames a second after an hour, a day, a week, thirty days and a year: every
    // step of `time` (modulo its wrap) and every deltaTime within 1 ms of the real step.
    const int64_t ages[] = {3600 * kSecond, 86400 * kSecond, 7 * 86400 * kSecond, 30 * 86400 * kSecond,
                            365 * 86400 * kSecond};
    for (int64_t age : ages) {
        SCOPED_TRACE(age / kSecond);
        EffectClock clock = ffglqs::StartedClock(kStart);
        ffglqs::AdvanceMonotonicClock(clock, kStart + age);
        float previous = clock.time;
        for (int64_t n = 1; n <= 600; ++n) {
            const int64_t step = n * kSecond / 60 - (n - 1) * kSecond / 60;
            ffglqs::AdvanceMonotonicClock(clock, kStart + age + n * kSecond / 60);
            const double advanced = std::fmod(static_cast<double>(clock.time) - previous + ffglqs::kTimeWrapSeconds,
                                               ffglqs::kTimeWrapSeconds);
            ASSERT_NEAR(advanced, step * 1e-9, 1e-3) << "frame " << n;
            ASSERT_NEAR(clock.deltaTime, step * 1e-9, 1e-6) << "frame " << n;
            ASSERT_LT(clock.time, ffglqs::kTimeWrapSeconds);
            previous = clock.time;
        }
    }
}

TEST(MonotonicClock, StampsFarApartDoNotOverflow)
{
    const int64_t early = std::numeric_limits<int64_t>::min() + 5;
    EffectClock clock = ffglqs::StartedClock(early);
    ffglqs::AdvanceMonotonicClock(clock, early + 3 * kSecond);
    EXPECT_FLOAT_EQ(clock.time, 3.0f);
    ffglqs::AdvanceMonotonicClock(clock, std::numeric_limits<int64_t>::max());
    EXPECT_GE(clock.time, 0.0f);
    EXPECT_LT(clock.time, ffglqs::kTimeWrapSeconds);
    EXPECT_GT(clock.deltaTime, 0.0f);
}

TEST(DemoClockRule, Steps)
{
    struct Case {
        const char* what;
        double previousHost; // host time of the frame before (NaN: no frame before)
        double host;
        float time;
        float deltaTime;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"host time never set", none, 0.0, 0.0f, 0.0f},
        {"first frame at 5 s: step limited", none, 5.0, 5.0f, 0.25f},
        {"ordinary step", 5.0, 5.1, 5.1f, 5.1f - 5.0f},
        {"step of exactly 0.25 s", 2.0, 2.25, 2.25f, 0.25f},
        {"jump forward by 10 s", 100.0, 110.0, 110.0f, 0.25f},
        {"step back", 10.0, 9.0, 9.0f, 0.0f},
        {"standing still", 7.0, 7.0, 7.0f, 0.0f},
        {"across a multiple of 4096 s", 4095.9, 4096.1, static_cast<float>(std::fmod(4096.1, 4096.0)), 0.0f},
        {"third wrap", none, 3 * 4096.0 + 1.5, 1.5f, 0.25f},
        {"negative host time keeps its sign", none, -1.0, -1.0f, 0.0f},
        {"negative host time wraps towards zero", none, -4097.0, -1.0f, 0.0f},
        {"very large host time", none, 1e15 + 1000.5, 1000.5f, 0.25f}, // 1e15 is a multiple of 4096
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectClock clock;
        if (!std::isnan(c.previousHost)) ffglqs::AdvanceDemoClock(clock, c.previousHost);
        ffglqs::AdvanceDemoClock(clock, c.host);
        EXPECT_EQ(clock.time, c.time);
        EXPECT_EQ(clock.deltaTime, c.deltaTime);
        EXPECT_EQ(clock.lastTime, c.time);
    }
}

TEST(DemoClockRule, WrapTakesTimeFromJustUnder4096ToAlmostZero)
{
    EffectClock clock;
    ffglqs::AdvanceDemoClock(clock, 4095.9);
    EXPECT_NEAR(clock.time, 4095.9f, 1e-3f);
    ffglqs::AdvanceDemoClock(clock, 4096.1);
    EXPECT_NEAR(clock.time, 0.1f, 1e-4f);
    EXPECT_EQ(clock.deltaTime, 0.0f);
    ffglqs::AdvanceDemoClock(clock, 4096.2);
    EXPECT_NEAR(clock.deltaTime, 0.1f, 1e-4f);
}

TEST(DemoClockRule, NotANumberStepCountsAsNoStep)
{
    EffectClock clock;
    clock.lastTime = std::numeric_limits<float>::quiet_NaN();
    ffglqs::AdvanceDemoClock(clock, 3.0);
    EXPECT_EQ(clock.deltaTime, 0.0f);
    EXPECT_EQ(clock.time, 3.0f);
    // The next step is ordinary again.
    ffglqs::AdvanceDemoClock(clock, 3.125);
    EXPECT_EQ(clock.deltaTime, 0.125f);
}

TEST(DefaultRule, DemoClockIsOffWithoutTheVariable)
{
    if (std::getenv("FX_DEMO_CLOCK")) GTEST_SKIP() << "FX_DEMO_CLOCK is set in this environment";
    EXPECT_FALSE(ffglqs::DemoClockEnabled());
}

TEST(DefaultRule, FrameStepRunsOnTheMonotonicClockNotTheHostTime)
{
    if (std::getenv("FX_DEMO_CLOCK")) GTEST_SKIP() << "FX_DEMO_CLOCK is set in this environment";
    EffectClock clock = ffglqs::StartedClock(ffglqs::MonotonicNowNs());
    ffglqs::AdvanceClock(clock, 5000.0);
    // Seconds since the stamp just taken, whatever the host says.
    EXPECT_GE(clock.time, 0.0f);
    EXPECT_LT(clock.time, 600.0f);
    EXPECT_EQ(clock.deltaTime, clock.time);
}

TEST(DefaultRule, AVariableCountsWhateverItsValue)
{
    // The switch asks only whether the variable exists: an empty value turns it on too.
    ::unsetenv("VIVOR_TEST_SWITCH");
    EXPECT_FALSE(platform::HasEnvironmentVariable("VIVOR_TEST_SWITCH"));
    for (const char* value : {"", "0", "1", "off"}) {
        ::setenv("VIVOR_TEST_SWITCH", value, 1);
        EXPECT_TRUE(platform::HasEnvironmentVariable("VIVOR_TEST_SWITCH")) << "value \"" << value << "\"";
    }
    ::unsetenv("VIVOR_TEST_SWITCH");
    EXPECT_FALSE(platform::HasEnvironmentVariable(nullptr));
}
