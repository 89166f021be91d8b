// The motion history is drawn in the frames where something reads it (the effect's own
// code, or the debris layer) and paused in the others; after a pause it starts afresh,
// warming up, as a new history does.
#include "LinkedPluginTest.h"
#include "ProbeEffect.h"
#include "TexturedDisc.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kViewW = 160, kViewH = 90;
constexpr int kInputW = 320, kInputH = 180;

HostTexture DiscAt(double cx) { return TexturedDiscAt(kInputW, kInputH, cx); }

class MotionHistory : public LinkedPluginTest {
protected:
    void Use(const char* body)
    {
        ProbeConfig config;
        config.body = body;
        probe = std::make_unique<ProbeRegistration>(*host, config);
    }
    void TearDown() override
    {
        LinkedPluginTest::TearDown();
        probe.reset();
    }

    void Frame(void* fx, double cx)
    {
        host->SetTime(fx, time += 1.0 / 60.0);
        HostTexture input = DiscAt(cx);
        HostFramebuffer output(kViewW, kViewH);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    }

    // The largest trail (r) and raw motion (g) in the newest motion field.
    static std::pair<float, float> LargestMotion(void* fx)
    {
        const GLuint texture = AsProbe(fx)->NewestMotion();
        EXPECT_NE(texture, 0u);
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<float> texels(static_cast<size_t>(width) * height * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        float trail = 0.0f, raw = 0.0f;
        for (size_t i = 0; i < texels.size(); i += 4) {
            trail = std::max(trail, texels[i]);
            raw = std::max(raw, texels[i + 1]);
        }
        return {trail, raw};
    }

    std::unique_ptr<ProbeRegistration> probe;
    double time = 1.0;
};

constexpr char kWithoutMotion[] = "void main() { fragColor = srcPM(fxUV / maxUV); }\n";
constexpr char kWithMotion[] = "void main() { fragColor = motionAt(fxUV0 / maxUV); }\n";

TEST_F(MotionHistory, DrawnOnlyWhereSomethingReadsIt)
{
    struct Case {
        const char* name;
        const char* body;
        float material, debris;
        bool drawn;
    };
    const Case kCases[] = {
        {"effect reads no motion, no debris material", kWithoutMotion, 0.0f, 0.5f, false},
        {"effect reads no motion, debris 0", kWithoutMotion, 2.0f, 0.0f, false},
        {"effect reads no motion, debris on", kWithoutMotion, 2.0f, 0.5f, true},
        {"effect reads the motion field", kWithMotion, 0.0f, 0.5f, true},
    };
    for (const Case& c : kCases) {
        Use(c.body);
        void* fx = Instantiate(kViewW, kViewH);
        ASSERT_NE(fx, nullptr) << c.name;
        ASSERT_EQ(host->SetParameter(fx, "Material", c.material), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Debris", c.debris), FF_SUCCESS);
        for (int frame = 0; frame < 3; ++frame) {
            Frame(fx, 0.3 + 0.01 * frame);
            EXPECT_EQ(AsProbe(fx)->MotionPaused(), !c.drawn) << c.name << ", frame " << frame;
        }
        Deinstantiate(fx);
        probe.reset();
    }
}

// The disc moves all along, with the debris layer off, then on: the first frame with the
// layer is a warm-up frame of a new history (no motion, no trail), the next ones see
// the disc move.
TEST_F(MotionHistory, AfterAPauseTheHistoryWarmsUpAfresh)
{
    Use(kWithoutMotion);
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    double cx = 0.3;
    ASSERT_EQ(host->SetParameter(fx, "Debris", 0.5f), FF_SUCCESS);
    ASSERT_EQ(host->SetParameter(fx, "Material", 2.0f), FF_SUCCESS);
    for (int frame = 0; frame < 6; ++frame) Frame(fx, cx += 0.01);
    EXPECT_GT(LargestMotion(fx).second, 0.5f) << "the moving disc shows in the history";

    ASSERT_EQ(host->SetParameter(fx, "Material", 0.0f), FF_SUCCESS);
    for (int frame = 0; frame < 6; ++frame) Frame(fx, cx += 0.01);
    ASSERT_TRUE(AsProbe(fx)->MotionPaused());

    ASSERT_EQ(host->SetParameter(fx, "Material", 2.0f), FF_SUCCESS);
    Frame(fx, cx += 0.01);
    const auto [trail, raw] = LargestMotion(fx);
    EXPECT_EQ(trail, 0.0f) << "no trail from before the pause";
    EXPECT_EQ(raw, 0.0f) << "a warm-up frame compares with nothing";
    Frame(fx, cx += 0.01);
    Frame(fx, cx += 0.01);
    EXPECT_GT(LargestMotion(fx).second, 0.5f) << "warm again";
    Deinstantiate(fx);
}

} // namespace
