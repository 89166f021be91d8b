// The studio relief laid over the finished effect: its edge tube adds light of its own,
// and the host must still receive valid premultiplied colour.
#include "PluginTest.h"
#include "SyntheticClip.h"

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

class StudioRelief : public testsupport::PluginTest { };

TEST_F(StudioRelief, OutputStaysPremultipliedAtFullStrength)
{
    constexpr int kW = 160, kH = 90;
    void* fx = Instantiate(kW, kH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Studio_3D", 1.0f), FF_SUCCESS);
    ASSERT_EQ(host->SetParameter(fx, "Scope", 1.0f), FF_SUCCESS); // "Person": the key's outline carries the tube

    testsupport::SyntheticClip clip;
    clip.width = kW;
    clip.height = kH;
    clip.edgeNoise = 0.0f;
    HostTexture input = HostTexture::Rgba8(kW, kH, clip.Frame(0).data());
    HostFramebuffer output(kW, kH, true);

    int edgePixels = 0;
    for (int frame = 0; frame < 3; ++frame) {
        host->SetTime(fx, frame / 30.0);
        ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    }
    const std::vector<float> px = output.ReadFloat();
    for (size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        ASSERT_GE(a, 0.0f);
        ASSERT_LE(a, 1.0f);
        for (int c = 0; c < 3; ++c) ASSERT_LE(px[i + c], a + 1e-5f) << "pixel " << i / 4 << " channel " << c;
        if (a > 0.05f && a < 0.95f) ++edgePixels;
    }
    EXPECT_GT(edgePixels, 0) << "the relief drew no soft edge to check";
}
