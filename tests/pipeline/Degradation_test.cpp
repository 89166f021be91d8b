// Frames when an optional stage cannot run: a copy or reveal program the driver
// rejected, stabilisation targets that cannot be made. The frame still succeeds and
// draws, without that stage.
#include "HostViewport.h"
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"

using namespace testsupport;

namespace {

constexpr float kRenderScaleHalf = 3.0f;      // "50%"
constexpr uint32_t kWideW = 480, kWideH = 16; // keeps the analysis field small

ProbeConfig Probe(const std::string& mainBody)
{
    ProbeConfig config;
    config.body = "void main()\n{\n" + mainBody + "\n}\n";
    return config;
}

class Degradation : public LinkedPluginTest { };

TEST_F(Degradation, FailedCopyProgramDrawsDirectlyAtFullSize)
{
    ProbeConfig config = Probe("fragColor = vec4(mod(floor(gl_FragCoord.x), 2.0), 0.0, 0.0, 1.0);");
    config.copyProgramFails = true;
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Render_Scale", kRenderScaleHalf), FF_SUCCESS);
    HostTexture input = HostTexture::Rgba8Solid(16, 16, 0, 0, 0, 255);
    HostFramebuffer output(64, 36, true);

    const size_t poolBefore = fx::SharedTargetPoolSize();
    for (int frame = 0; frame < 2; ++frame) {
        output.Clear(0.0f, 0.0f, 1.0f, 0.5f);
        ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    }
    const auto pixels = output.ReadFloat();
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(At(pixels, 64, x, y).r, static_cast<float>(x % 2)) << "not drawn at full size at " << x;
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore) << "no scaled target is taken without a copy program";
}

TEST_F(Degradation, FailedRevealProgramLeavesThePlainInputWhereTheRevealIsWanted)
{
    // The effect paints everything red; with "Motion" wanted and no reveal history the
    // wrapper shows the input wherever nothing is known to move, that is everywhere.
    ProbeConfig config = Probe("fragColor = vec4(1.0, 0.0, 0.0, 1.0);");
    config.revealProgramFails = true;
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", 1.0f), FF_SUCCESS);
    HostFramebuffer output(32, 18, true);

    for (int frame = 0; frame < 4; ++frame) {
        // A block that jumps every frame: a working reveal would show the red effect on it.
        HostTexture input = HostTexture::FromStraight(32, 18, [frame](int x, int) {
            const bool block = x / 8 == frame % 4;
            return Rgba{block ? 1.0f : 0.0f, block ? 1.0f : 0.0f, block ? 1.0f : 0.0f, 1.0f};
        });
        host->SetTime(fx, frame / 60.0);
        ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        const auto pixels = output.ReadFloat();
        for (int x = 0; x < 32; ++x) {
            const Rgba px = At(pixels, 32, x, 9);
            ASSERT_NEAR(px.r, px.g, 0.02f) << "the effect showed at " << x << " in frame " << frame;
        }
    }
    EXPECT_EQ(AsProbe(fx)->NewestReveal(), 0u) << "no reveal history without its program";
}

TEST_F(Degradation, StabilisationTargetsThatCannotBeMadeLeaveTheHostPicture)
{
    // The input record claims an allocated width beyond what the driver can hold, so the
    // stabilised copies (which follow the allocated size) cannot be created.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    ProbeConfig config = Probe("fragColor = srcPM(fxUV / maxUV);"); // Scope "Person": stabilisation runs
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Inertia", 0.0f), FF_SUCCESS);

    HostTexture picture = HostTexture::Rgba8Solid(16, 16, 51, 102, 153, 255);
    FFGLTextureStruct record{};
    record.Width = 16;
    record.Height = 16;
    record.HardwareWidth = static_cast<uint32_t>(maxSize) + 16;
    record.HardwareHeight = 16;
    record.Handle = picture.id;
    HostFramebuffer output(16, 16, true);

    for (int frame = 0; frame < 3; ++frame) {
        output.Clear(0.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_EQ(host->Process(fx, record, output), FF_SUCCESS) << "frame " << frame;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(AsProbe(fx)->StableInputWidth(), maxSize + 16) << "the wanted size is recorded and tried again";
    const Rgba px = At(output.ReadFloat(), 16, 8, 8);
    EXPECT_NEAR(px.r, 0.2f, 0.02f);
    EXPECT_NEAR(px.g, 0.4f, 0.02f);
    EXPECT_NEAR(px.b, 0.6f, 0.02f);
    EXPECT_NEAR(px.a, 1.0f, 0.02f);
}

} // namespace
