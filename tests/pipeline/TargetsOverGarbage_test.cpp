// Every target the effect makes starts defined, whatever the driver leaves in new
// memory: with FX_FILL_NEW_TARGETS each new target is first filled with NaN (float
// formats) or opaque magenta (8-bit), and the pictures must not change by a bit. The
// switch is read at every target's creation, so one program runs each case both ways,
// each in an instance of its own (the pool's shared target goes with the instance).
#include "PluginTest.h"
#include "SyntheticClip.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

namespace {

constexpr int kWidth = 320, kHeight = 180;
// Past the temporal passes' two-frame warm-up, then the figure gone.
constexpr int kFigureFrames = 4;
constexpr int kFrames = kFigureFrames + 2;

struct Setting {
    const char* name;
    float value;
};

struct Case {
    const char* name;
    std::vector<Setting> settings;
};

const Case kCases[] = {
    {"defaults", {{"Glitch", 0.0f}}},
    // Stabilised input and reveal history, both reliefs.
    {"person, reveal, reliefs",
     {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}, {"Glitch", 0.5f}}},
    // The debris layer's state, atlas, look and reach targets and the shared capture.
    {"debris", {{"Material", 2.0f}, {"Debris", 1.0f}, {"Scope", 1.0f}}},
    // The scaled output copy; the luma key.
    {"half scale, luma key", {{"Render_Scale", 3.0f}, {"Scope", 1.0f}, {"Mask_Source", 1.0f}}},
};

class TargetsOverGarbage : public testsupport::PluginTest {
protected:
    static void SetUpTestSuite()
    {
        // Both runs of a case on the host's clock: the scan line and the boxes in the same
        // place. The module reads the switch once, at its first frame; the test list sets it too.
        if (!std::getenv("FX_DEMO_CLOCK")) setenv("FX_DEMO_CLOCK", "1", 1);
        PluginTest::SetUpTestSuite();
    }
    void TearDown() override
    {
        unsetenv("FX_FILL_NEW_TARGETS");
        PluginTest::TearDown();
    }

    // The frames of one run in an instance of its own, RGBA8 read-backs.
    std::vector<std::vector<uint8_t>> Run(const Case& c, bool overGarbage)
    {
        if (overGarbage)
            setenv("FX_FILL_NEW_TARGETS", "1", 1);
        else
            unsetenv("FX_FILL_NEW_TARGETS");
        std::vector<std::vector<uint8_t>> frames;
        void* fx = Instantiate(kWidth, kHeight);
        EXPECT_NE(fx, nullptr);
        if (!fx) return frames;
        for (const Setting& s : c.settings) EXPECT_EQ(host->SetParameter(fx, s.name, s.value), FF_SUCCESS) << s.name;
        const testsupport::SyntheticClip clip;
        HostFramebuffer output(kWidth, kHeight);
        for (int frame = 0; frame < kFrames; ++frame) {
            const HostTexture input = frame < kFigureFrames
                ? HostTexture::Rgba8(kWidth, kHeight, clip.Frame(frame).data())
                : HostTexture::Rgba8Solid(kWidth, kHeight, 0, 0, 0, 0);
            host->SetTime(fx, 1.0 + frame / 30.0);
            output.Clear(0, 0, 0, 0);
            EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS) << c.name << " frame " << frame;
            frames.push_back(output.ReadRgba8());
        }
        Deinstantiate(fx);
        return frames;
    }
};

TEST_F(TargetsOverGarbage, NewTargetsFilledWithNaNOrMagentaLeaveNoTrace)
{
    for (const Case& c : kCases) {
        const auto clean = Run(c, false);
        const auto garbage = Run(c, true);
        ASSERT_EQ(clean.size(), static_cast<size_t>(kFrames)) << c.name;
        ASSERT_EQ(garbage.size(), clean.size()) << c.name;
        for (int frame = 0; frame < kFrames; ++frame) {
            size_t differ = 0;
            int worst = 0;
            for (size_t i = 0; i < clean[frame].size(); ++i) {
                const int d = std::abs(clean[frame][i] - garbage[frame][i]);
                differ += d > 0;
                worst = std::max(worst, d);
            }
            EXPECT_EQ(differ, 0u) << c.name << " frame " << frame << ": values that differ, largest by " << worst
                                  << "/255";
        }
    }
}

} // namespace
