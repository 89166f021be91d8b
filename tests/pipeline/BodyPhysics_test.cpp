// Body physics through the frame: a textured disc (the person, keyed by its alpha)
// moving steadily right gives a body velocity to the right of about its speed, the
// spring displacement lags at the start and swings back with overshoot after a stop,
// velocities and displacements keep their limits, and Inertia 0 gives the spring no drive.
#include "HostViewport.h"
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

// Stored viewport 160 x 30: a 480 x 90 field, sampled exactly at output pixel (i, j) =
// field texel (3i + 1, 3j + 1).
constexpr int kViewW = 160, kViewH = 30;
constexpr int kInputW = 320, kInputH = 60;
constexpr double kAspect = static_cast<double>(kInputW) / kInputH;
constexpr double kRadius = 0.3; // in picture heights
constexpr double kCentreY = 0.5;

// Textured disc centred at (cx, 0.5) in normalised coordinates, transparent around it.
HostTexture DiscAt(double cx)
{
    return HostTexture::FromStraight(kInputW, kInputH, [=](int x, int y) {
        const double u = (x + 0.5) / kInputW, v = (y + 0.5) / kInputH;
        const double dx = (u - cx) * kAspect, dy = v - kCentreY;
        if (dx * dx + dy * dy > kRadius * kRadius) return Rgba{0, 0, 0, 0};
        const float s = static_cast<float>(0.5 + 0.4 * std::sin(dx * 40.0) * std::cos(dy * 30.0));
        return Rgba{s, s, s, 1};
    });
}

struct PhysicsFrame {
    double meanVelX = 0, meanVelY = 0; // over the inner part of the disc
    float centreDx = 0;                // spring displacement x at the disc's centre
    float maxVel = 0, maxDisp = 0;     // largest component anywhere
    bool anyDisplacement = false;
};

PhysicsFrame Measure(const std::vector<float>& pixels, double cx)
{
    PhysicsFrame m;
    int n = 0;
    for (int j = 0; j < kViewH; ++j) {
        for (int i = 0; i < kViewW; ++i) {
            const Rgba p = At(pixels, kViewW, i, j);
            m.maxVel = std::max({m.maxVel, std::fabs(p.r), std::fabs(p.g)});
            m.maxDisp = std::max({m.maxDisp, std::fabs(p.b), std::fabs(p.a)});
            m.anyDisplacement = m.anyDisplacement || p.b != 0.0f || p.a != 0.0f;
            const double u = (3 * i + 1.5) / 480.0, v = (3 * j + 1.5) / (3.0 * kViewH);
            const double dx = (u - cx) * kAspect, dy = v - kCentreY;
            if (dx * dx + dy * dy < 0.64 * kRadius * kRadius) {
                m.meanVelX += p.r;
                m.meanVelY += p.g;
                ++n;
            }
        }
    }
    if (n > 0) {
        m.meanVelX /= n;
        m.meanVelY /= n;
    }
    const int ci = std::clamp(static_cast<int>(cx * 480.0 / 3.0), 0, kViewW - 1);
    m.centreDx = At(pixels, kViewW, ci, kViewH / 2).b;
    return m;
}

class BodyPhysics : public LinkedPluginTest {
protected:
    void SetUp() override
    {
        LinkedPluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ProbeConfig config;
        config.body = "void main() { vec2 uv = fxUV0 / maxUV; fragColor = vec4(bodyVel(uv), inertiaD(uv)); }\n";
        probe = std::make_unique<ProbeRegistration>(*host, config);
        fx = Instantiate(kViewW, kViewH);
        ASSERT_NE(fx, nullptr);
        ASSERT_FALSE(AsProbe(fx)->HasGenericInertia());
    }
    void TearDown() override
    {
        LinkedPluginTest::TearDown();
        probe.reset();
    }

    // One frame of the disc at cx, `dt` seconds after the previous one.
    PhysicsFrame Frame(double cx, double dt = 1.0 / 60.0)
    {
        host->SetTime(fx, time += dt);
        HostTexture input = DiscAt(cx);
        HostFramebuffer output(kViewW, kViewH, true);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        return Measure(output.ReadFloat(), cx);
    }

    std::unique_ptr<ProbeRegistration> probe;
    void* fx = nullptr;
    double time = 1.0;
};

constexpr double kSpeed = 0.15; // picture widths per second

TEST_F(BodyPhysics, SteadyMotionGivesAVelocityToTheRightAndAStopRingsOutWithOvershoot)
{
    double cx = 0.3;
    for (int f = 0; f < 4; ++f) {
        const PhysicsFrame m = Frame(cx);
        ASSERT_EQ(m.maxVel, 0.0f) << "a still body has no velocity";
        ASSERT_FALSE(m.anyDisplacement);
    }

    // Starting: the displacement lags behind the body (points left) while the velocity rises.
    float lag = 0.0f;
    for (int f = 0; f < 6; ++f) lag = std::min(lag, Frame(cx += kSpeed / 60.0).centreDx);
    EXPECT_LT(lag, -0.005f);

    // Steady: the measured velocity points right with about the disc's speed.
    for (int f = 0; f < 14; ++f) {
        const PhysicsFrame m = Frame(cx += kSpeed / 60.0);
        if (f < 4) continue;
        EXPECT_GT(m.meanVelX, 0.7 * kSpeed) << "frame " << f;
        EXPECT_LT(m.meanVelX, 1.3 * kSpeed) << "frame " << f;
        EXPECT_LT(std::fabs(m.meanVelY), 0.1 * kSpeed) << "frame " << f;
    }

    // Stopped: the velocity dies out; the displacement swings ahead of the body, then
    // back past zero (overshoot), and rings down.
    std::vector<float> ringing;
    for (int f = 0; f < 30; ++f) {
        const PhysicsFrame m = Frame(cx);
        ringing.push_back(m.centreDx);
        if (f >= 10) {
            EXPECT_LT(std::fabs(m.meanVelX), 0.01) << "frame " << f << " after the stop";
        }
    }
    const auto peak = std::max_element(ringing.begin(), ringing.end());
    const float overshoot = *std::min_element(peak, ringing.end());
    EXPECT_GT(*peak, 0.01f) << "the spring swings in the direction of the motion";
    EXPECT_LT(overshoot, -0.002f) << "and back past its rest";
    EXPECT_LT(-overshoot, *peak) << "with less amplitude";
}

TEST_F(BodyPhysics, VelocitiesAndDisplacementsKeepTheirLimits)
{
    // A body jumping across the picture: right at 240 frames per second, then left at 60.
    double cx = 0.2;
    float largestDisp = 0.0f, largestVel = 0.0f;
    for (int f = 0; f < 4; ++f) Frame(cx);
    for (const double step : {0.05, -0.1}) {
        for (int f = 0; f < 8; ++f) {
            const PhysicsFrame m = Frame(cx += step, step > 0 ? 1.0 / 240.0 : 1.0 / 60.0);
            EXPECT_LE(m.maxVel, 4.0f);
            EXPECT_LE(m.maxDisp, 0.0801f); // 0.08 as a half float
            largestDisp = std::max(largestDisp, m.maxDisp);
            largestVel = std::max(largestVel, m.maxVel);
        }
    }
    EXPECT_GT(largestVel, 1.0f) << "the motion is violent";
    EXPECT_GT(largestDisp, 0.079f) << "the displacement reaches its limit";
}

TEST_F(BodyPhysics, InertiaZeroGivesTheSpringNoDrive)
{
    ASSERT_EQ(host->SetParameter(fx, "Inertia", 0.0f), FF_SUCCESS);
    double cx = 0.3;
    for (int f = 0; f < 4; ++f) Frame(cx);
    double velocity = 0.0;
    for (int f = 0; f < 12; ++f) {
        const PhysicsFrame m = Frame(cx += kSpeed / 60.0);
        EXPECT_FALSE(m.anyDisplacement) << "frame " << f;
        velocity = m.meanVelX;
    }
    EXPECT_GT(velocity, 0.5 * kSpeed) << "the body is measured moving all the same";
}

} // namespace
