// The demonstration clock, switched on for this program by FX_DEMO_CLOCK in its
// environment: every instance follows the host's transport time, wrapped every
// 4096 s, with deltaTime limited to 0 .. 0.25 s. Checked on the pure step and on
// what a test-only effect's program receives through plugMain.
#include "ProbeTest.h"
#include "ffgl/qs/EffectClock.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using probe::ProbeTest;

TEST(DemoClockSwitch, IsOnWhenTheVariableExists)
{
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "this program runs with FX_DEMO_CLOCK set (CTest sets it)";
    EXPECT_TRUE(ffglqs::DemoClockEnabled());
}

TEST(DemoClockSwitch, FrameStepFollowsTheHostTime)
{
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr);
    ffglqs::EffectClock clock = ffglqs::StartedClock(ffglqs::MonotonicNowNs());
    ffglqs::AdvanceClock(clock, 1234.5);
    EXPECT_EQ(clock.time, 1234.5f);
    EXPECT_EQ(clock.deltaTime, 0.25f);
}

class DemoClock : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr);
    }

    // time, deltaTime and frame of the next frame at host time `seconds`.
    Texel FrameAt(void* instance, double seconds)
    {
        EXPECT_EQ(host->SetTime(instance, seconds), FF_SUCCESS);
        return Frame(instance, 0);
    }
};

TEST_F(DemoClock, HostTimeNeverSetStaysZero)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    for (float frame : {1.0f, 2.0f, 3.0f}) {
        const Texel t = Frame(fx, 0);
        EXPECT_EQ(t.r, 0.0f);
        EXPECT_EQ(t.g, 0.0f);
        EXPECT_EQ(t.b, frame);
    }
}

TEST_F(DemoClock, FollowsTheTransportWithLimitedSteps)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);

    Texel t = FrameAt(fx, 5.0);
    EXPECT_EQ(t.r, 5.0f);
    EXPECT_EQ(t.g, 0.25f); // from 0 to 5 s in one frame

    t = FrameAt(fx, 5.125);
    EXPECT_EQ(t.r, 5.125f);
    EXPECT_EQ(t.g, 0.125f);

    t = FrameAt(fx, 15.125); // jump forward by 10 s
    EXPECT_EQ(t.r, 15.125f);
    EXPECT_EQ(t.g, 0.25f);

    t = FrameAt(fx, 12.0); // transport moved back
    EXPECT_EQ(t.r, 12.0f);
    EXPECT_EQ(t.g, 0.0f);

    t = Frame(fx, 0); // no new host time: standing still
    EXPECT_EQ(t.r, 12.0f);
    EXPECT_EQ(t.g, 0.0f);
    EXPECT_EQ(t.b, 5.0f);
}

TEST_F(DemoClock, WrapsEvery4096Seconds)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    Texel t = FrameAt(fx, 4095.9);
    EXPECT_NEAR(t.r, 4095.9f, 1e-3f);

    t = FrameAt(fx, 4096.1);
    EXPECT_NEAR(t.r, 0.1f, 1e-4f);
    EXPECT_EQ(t.g, 0.0f);

    t = FrameAt(fx, 4096.2);
    EXPECT_NEAR(t.g, 0.1f, 1e-4f);
}

TEST_F(DemoClock, RefusedHostTimeKeepsTheLastOne)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    FrameAt(fx, 20.0);
    EXPECT_EQ(host->SetTime(fx, std::numeric_limits<double>::quiet_NaN()), FF_FAIL);
    EXPECT_EQ(host->SetTime(fx, std::numeric_limits<double>::infinity()), FF_FAIL);
    const Texel t = Frame(fx, 0);
    EXPECT_EQ(t.r, 20.0f);
    EXPECT_EQ(t.g, 0.0f);
}

TEST_F(DemoClock, InstancesFollowTheirOwnHostTime)
{
    void* a = InstantiateFast();
    void* b = InstantiateFast();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    FrameAt(a, 30.0);
    const Texel tb = FrameAt(b, 30.0);
    EXPECT_EQ(tb.r, 30.0f);
    EXPECT_EQ(tb.g, 0.25f); // b's first step, from its own zero
    const Texel ta = FrameAt(a, 30.0625);
    EXPECT_EQ(ta.g, 0.0625f);
}
