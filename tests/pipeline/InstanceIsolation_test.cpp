// Instances side by side, as a host stacks the effect on several layers: an instance's
// pictures are the same whether or not other instances, with other parameters and other
// input and output sizes, process frames in between (shared programs, shared targets and
// process-wide state must not carry one instance's frame into another's). The plugin is
// linked in so that every instance's clock can follow the frame count.
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "SyntheticClip.h"
#include "TestClock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

namespace {

constexpr int kFrames = 60;

struct Setting {
    const char* name;
    float value;
};

// Another layer: its own parameters, input and output, its clip started elsewhere.
struct Layer {
    std::vector<Setting> settings;
    int inputWidth, inputHeight, outputWidth, outputHeight, clipOffset;
};

class InstanceIsolation : public testsupport::LinkedPluginTest {
protected:
    testsupport::TestClock clock;

    void* Make(int width, int height, const std::vector<Setting>& settings)
    {
        void* fx = Instantiate(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        EXPECT_NE(fx, nullptr);
        for (const Setting& s : settings) EXPECT_EQ(host->SetParameter(fx, s.name, s.value), FF_SUCCESS) << s.name;
        return fx;
    }

    // One frame of clip frame `index` at show time index / 60 s.
    void Frame(void* fx, int index, HostTexture& input, testsupport::SyntheticClip& clip, const HostFramebuffer& output)
    {
        input.Upload(clip.Frame(index).data());
        host->SetTime(fx, index / 60.0);
        host->SetBeat(fx, 124.0f, static_cast<float>(index % 29) / 29.0f);
        ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    }

    // kFrames pictures of the watched instance, with `others` processing a frame each
    // between two of its frames.
    std::vector<std::vector<uint8_t>> Watch(const std::vector<Layer>& others)
    {
        const std::vector<Setting> watched = {{"Scope", 1.0f}, {"Material", 2.0f}, {"Debris", 1.0f}, {"Motion_Mode", 1.0f}};
        testsupport::SyntheticClip clip;
        clip.width = 320;
        clip.height = 180;
        HostTexture input = HostTexture::Rgba8(clip.width, clip.height, clip.Frame(0).data());
        HostFramebuffer output(320, 180);
        clock.Set(0);
        void* fx = Make(320, 180, watched);

        struct Other {
            void* fx;
            testsupport::SyntheticClip clip;
            HostTexture input;
            std::unique_ptr<HostFramebuffer> output;
            int offset;
        };
        std::vector<Other> layers;
        for (const Layer& l : others) {
            Other o;
            o.clip.width = l.inputWidth;
            o.clip.height = l.inputHeight;
            o.input = HostTexture::Rgba8(l.inputWidth, l.inputHeight, o.clip.Frame(0).data());
            o.output = std::make_unique<HostFramebuffer>(l.outputWidth, l.outputHeight);
            o.fx = Make(l.outputWidth, l.outputHeight, l.settings);
            o.offset = l.clipOffset;
            layers.push_back(std::move(o));
        }

        std::vector<std::vector<uint8_t>> pictures;
        for (int n = 0; n < kFrames; ++n) {
            clock.Set(static_cast<int64_t>(n) * testsupport::kSecondNs / 60);
            for (Other& o : layers) Frame(o.fx, n + o.offset, o.input, o.clip, *o.output);
            Frame(fx, n, input, clip, output);
            pictures.push_back(output.ReadRgba8());
        }
        Deinstantiate(fx);
        for (Other& o : layers) Deinstantiate(o.fx);
        return pictures;
    }
};

} // namespace

TEST_F(InstanceIsolation, AnInstancesPicturesDoNotDependOnOtherInstancesFrames)
{
    const std::vector<std::vector<uint8_t>> alone = Watch({});
    const std::vector<Layer> others = {
        {{{"Scope", 1.0f}, {"Material", 7.0f}, {"Debris", 1.0f}, {"Hue", 0.6f}, {"Studio_3D", 0.8f}, {"Render_Scale", 3.0f}},
         123, 67, 200, 112, 17},
        {{{"Material", 4.0f}, {"Debris", 0.5f}, {"Scope", 1.0f}, {"Inertia", 1.0f}, {"Volume_3D", 0.7f}},
         160, 90, 96, 160, 40},
    };
    const std::vector<std::vector<uint8_t>> stacked = Watch(others);
    ASSERT_EQ(alone.size(), stacked.size());

    size_t changedPixels = 0;
    bool moved = false;
    for (size_t n = 0; n < alone.size(); ++n) {
        int worst = 0;
        for (size_t i = 0; i < alone[n].size(); ++i) {
            const int d = std::abs(alone[n][i] - stacked[n][i]);
            worst = std::max(worst, d);
            changedPixels += d > 0 ? 1 : 0;
        }
        EXPECT_EQ(worst, 0) << "frame " << n;
        if (n > 0 && alone[n] != alone[n - 1]) moved = true;
    }
    EXPECT_EQ(changedPixels, 0u);
    EXPECT_TRUE(moved) << "the watched instance's pictures should change over the clip";
}
