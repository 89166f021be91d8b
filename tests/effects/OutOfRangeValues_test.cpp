// Whatever finite values a host sends, within the reported ranges or far beyond them,
// the picture it gets back is valid premultiplied colour: finite, 0..1, rgb <= alpha.
// Read back from a float framebuffer, so nothing is hidden by an 8-bit store.
#include "PluginTest.h"
#include "SyntheticClip.h"

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class OutOfRangeValues : public PluginTest {
protected:
    static constexpr int kW = 160, kH = 90;

    void SetUp() override
    {
        PluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mClip.width = kW;
        mClip.height = kH;
        mInput = HostTexture::Rgba8(kW, kH, mClip.Frame(0).data());
    }

    // Renders clip frame `index` at host time index / 30 into a float framebuffer and
    // counts the texels that are no valid premultiplied colour.
    int InvalidTexels(void* fx, int index, std::string* first)
    {
        mInput.Upload(mClip.Frame(index).data());
        host->SetTime(fx, index / 30.0);
        HostFramebuffer output(kW, kH, true);
        EXPECT_EQ(host->Process(fx, mInput, output), FF_SUCCESS);
        const std::vector<float> pixels = output.ReadFloat();
        int invalid = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const float r = pixels[i], g = pixels[i + 1], b = pixels[i + 2], a = pixels[i + 3];
            bool ok = true;
            for (float c : {r, g, b, a}) ok = ok && std::isfinite(c) && c >= 0.0f && c <= 1.0f;
            ok = ok && r <= a + 1e-6f && g <= a + 1e-6f && b <= a + 1e-6f;
            if (!ok && invalid++ == 0 && first)
                *first = "texel " + std::to_string(i / 4) + ": " + std::to_string(r) + " " + std::to_string(g) + " " +
                    std::to_string(b) + " " + std::to_string(a);
        }
        return invalid;
    }

    SyntheticClip mClip;
    HostTexture mInput;
};

TEST_F(OutOfRangeValues, MotionBeyondItsRangeRevealsNoMoreThanAtOne)
{
    // The 480 x 27 field keeps the frames quick; the picture is drawn at 160 x 90.
    void* fx = Instantiate(480, 27);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", 1.0f), FF_SUCCESS);
    for (float motion : {2.75f, -1.5f}) {
        SCOPED_TRACE(motion);
        ASSERT_EQ(host->SetParameter(fx, "Motion", motion), FF_SUCCESS);
        EXPECT_EQ(host->GetParameter(fx, host->ParameterIndex("Motion")), motion) << "stored as sent";
        for (int frame = 0; frame < 8; ++frame) {
            std::string first;
            EXPECT_EQ(InvalidTexels(fx, frame * 3, &first), 0) << "frame " << frame << ", " << first;
        }
    }
}

TEST_F(OutOfRangeValues, EveryParameterFarOutside)
{
    // Each frame gives every parameter another value from this list, each parameter at
    // its own offset, so that many combinations meet.
    const float values[] = {-3e38f, -1e6f, -2.5f, -0.001f, 0.5f, 1.001f, 2.75f, 17.0f, 1e6f, 3e38f};
    constexpr int kValues = sizeof(values) / sizeof(values[0]);
    void* fx = Instantiate(480, 27);
    ASSERT_NE(fx, nullptr);
    const uint32_t count = host->NumParameters();
    for (int frame = 0; frame < 12; ++frame) {
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(host->SetParameter(fx, i, values[(frame + 3 * i) % kValues]), FF_SUCCESS);
        std::string first;
        EXPECT_EQ(InvalidTexels(fx, frame * 2, &first), 0) << "frame " << frame << ", " << first;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
