/*
 * Renders one solid-colour frame into a framebuffer cleared to zero alpha and expects success and
 * an alpha of 255 in the first pixel.
 */
#include "PluginTest.h"

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

class Smoke : public testsupport::PluginTest { };

TEST_F(Smoke, RendersAFrame)
{
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    output.Clear(0, 0, 0, 0);
    EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    auto px = output.ReadRgba8();
    EXPECT_EQ(px[3], 255);
}
