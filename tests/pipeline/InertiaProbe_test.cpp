// The inertia probe through the frame: the GPU's answer to "can this frame's spring
// displacement move a pixel" is no while a keyed disc stands still and yes while it
// moves, and every instance draws with its own answer.
#include "LinkedPluginTest.h"
#include "ProbeEffect.h"
#include "TexturedDisc.h"

#include <memory>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kViewW = 160, kViewH = 90;
constexpr int kInputW = 320, kInputH = 180;

HostTexture DiscAt(double cx) { return TexturedDiscAt(kInputW, kInputH, cx); }

class InertiaProbe : public LinkedPluginTest {
protected:
    void SetUp() override
    {
        LinkedPluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ProbeConfig config;
        // The input at the inertia's coordinate: the picture shows the displacement.
        config.body = "void main() { fragColor = srcPM(fxUV / maxUV); }\n";
        probe = std::make_unique<ProbeRegistration>(*host, config);
    }
    void TearDown() override
    {
        LinkedPluginTest::TearDown();
        probe.reset();
    }

    // One frame of the disc at cx; the picture.
    std::vector<uint8_t> Frame(void* fx, double cx, double t)
    {
        host->SetTime(fx, t);
        HostTexture input = DiscAt(cx);
        HostFramebuffer output(kViewW, kViewH);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        return output.ReadRgba8();
    }

    // The probe's answer for the instance's last frame: true when some texel can move a
    // pixel. The query's result is read here, by the test; the plugin never reads it.
    static bool Moves(void* fx)
    {
        const GLuint query = AsProbe(fx)->LastInertiaProbe();
        EXPECT_NE(query, 0u) << "the probe did not run";
        GLuint any = 0;
        if (query) glGetQueryObjectuiv(query, GL_QUERY_RESULT, &any);
        return any != 0;
    }

    // The disc's path: still for 6 frames, then moving right for 18.
    static double PathAt(int frame) { return 0.3 + (frame < 6 ? 0.0 : 0.004 * (frame - 5)); }

    std::unique_ptr<ProbeRegistration> probe;
};

TEST_F(InertiaProbe, StillBodyLeavesTheTapsOutAMovingOneTakesThem)
{
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(AsProbe(fx)->HasGenericInertia());
    int movingFrames = 0;
    for (int frame = 0; frame < 24; ++frame) {
        Frame(fx, PathAt(frame), 1.0 + frame / 60.0);
        const bool moves = Moves(fx);
        if (frame < 6) {
            EXPECT_FALSE(moves) << "frame " << frame << ": the disc stands still";
        }
        movingFrames += moves ? 1 : 0;
    }
    EXPECT_GE(movingFrames, 12) << "the moving disc displaces its picture";
    Deinstantiate(fx);
}

// The answer picks the right draw: while the disc moves the picture shows the
// displacement (it differs from the same frame at Inertia 0); while it stands still the
// two are the same.
TEST_F(InertiaProbe, MovingFramesDrawTheDisplacement)
{
    void* withInertia = Instantiate(kViewW, kViewH);
    void* without = Instantiate(kViewW, kViewH);
    ASSERT_NE(withInertia, nullptr);
    ASSERT_NE(without, nullptr);
    ASSERT_EQ(host->SetParameter(without, "Inertia", 0.0f), FF_SUCCESS);
    int displacedFrames = 0;
    for (int frame = 0; frame < 24; ++frame) {
        const double t = 1.0 + frame / 60.0;
        const std::vector<uint8_t> shown = Frame(withInertia, PathAt(frame), t);
        const bool moves = Moves(withInertia);
        const std::vector<uint8_t> plain = Frame(without, PathAt(frame), t);
        if (!moves) {
            EXPECT_EQ(shown, plain) << "frame " << frame;
        }
        displacedFrames += (moves && shown != plain) ? 1 : 0;
    }
    EXPECT_GE(displacedFrames, 8);
    Deinstantiate(without);
    Deinstantiate(withInertia);
}

// Two instances in one context, one moving and one standing still, frames interleaved:
// the moving one draws exactly what it draws alone, frame by frame.
TEST_F(InertiaProbe, EachInstanceDrawsWithItsOwnAnswer)
{
    std::vector<std::vector<uint8_t>> alone;
    {
        void* fx = Instantiate(kViewW, kViewH);
        ASSERT_NE(fx, nullptr);
        for (int frame = 0; frame < 24; ++frame) alone.push_back(Frame(fx, PathAt(frame), 1.0 + frame / 60.0));
        Deinstantiate(fx);
    }

    void* moving = Instantiate(kViewW, kViewH);
    void* still = Instantiate(kViewW, kViewH);
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(still, nullptr);
    bool displaced = false;
    for (int frame = 0; frame < 24; ++frame) {
        const std::vector<uint8_t> picture = Frame(moving, PathAt(frame), 1.0 + frame / 60.0);
        Frame(still, 0.6, 1.0 + frame / 60.0);
        EXPECT_FALSE(Moves(still)) << "frame " << frame;
        EXPECT_EQ(picture, alone[static_cast<size_t>(frame)]) << "frame " << frame;
        displaced = displaced || Moves(moving);
    }
    EXPECT_TRUE(displaced);
    Deinstantiate(still);
    Deinstantiate(moving);
}

} // namespace
