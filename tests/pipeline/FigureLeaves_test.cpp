// A figure walks through the picture and leaves it, at the defaults with Glitch 0: the
// effect writes every pixel of the host's framebuffer in every frame, and once the
// input is transparent so is every pixel of the output. The host here keeps an opaque
// picture of its own in the framebuffer, so a pixel the effect leaves alone shows. (The
// inertia tiles' draw once lost every tile past the 682nd on softpipe, whose gl_VertexID
// starts again after 4096 vertices: an opaque band over the top 29 % of the output.)
#include "PluginTest.h"
#include "SyntheticClip.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

namespace {

constexpr int kWidth = 320, kHeight = 180;
constexpr int kFigureFrames = 6; // the temporal passes' warm-up ends at frame 2
constexpr int kTransparentFrames = 4;

class FigureLeaves : public testsupport::PluginTest { };

TEST_F(FigureLeaves, EveryPixelIsWrittenAndTheEmptyInputGivesAnEmptyPicture)
{
    void* fx = Instantiate(kWidth, kHeight);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Glitch", 0.0f), FF_SUCCESS);
    const testsupport::SyntheticClip clip;
    const HostTexture empty = HostTexture::Rgba8Solid(kWidth, kHeight, 0, 0, 0, 0);
    HostFramebuffer output(kWidth, kHeight);
    // The host's own picture, which no pixel of the effect's output has: opaque magenta.
    const uint8_t kHostPicture[4] = {255, 0, 255, 255};
    for (int frame = 0; frame < kFigureFrames + kTransparentFrames; ++frame) {
        const bool figure = frame < kFigureFrames;
        const HostTexture input = figure ? HostTexture::Rgba8(kWidth, kHeight, clip.Frame(frame).data())
                                         : HostTexture::Rgba8Solid(kWidth, kHeight, 0, 0, 0, 0);
        host->SetTime(fx, frame / 30.0);
        output.Clear(1, 0, 1, 1);
        ASSERT_EQ(host->Process(fx, figure ? input : empty, output), FF_SUCCESS) << "frame " << frame;
        const std::vector<uint8_t> pixels = output.ReadRgba8();
        size_t untouched = 0, opaqueWhenEmpty = 0;
        int lowestUntouchedRow = kHeight;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const uint8_t* p = &pixels[static_cast<size_t>(i) * 4];
            if (p[0] == kHostPicture[0] && p[1] == kHostPicture[1] && p[2] == kHostPicture[2] &&
                p[3] == kHostPicture[3]) {
                ++untouched;
                lowestUntouchedRow = std::min(lowestUntouchedRow, i / kWidth);
            }
            if (!figure && (p[0] || p[1] || p[2] || p[3])) ++opaqueWhenEmpty;
        }
        EXPECT_EQ(untouched, 0u) << "frame " << frame << ": pixels the effect did not write, from row "
                                 << lowestUntouchedRow << " (0 at the bottom) up";
        EXPECT_EQ(opaqueWhenEmpty, 0u) << "frame " << frame << ": pixels not transparent after the figure left";
    }
}

} // namespace
