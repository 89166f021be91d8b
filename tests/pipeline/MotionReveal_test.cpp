// Motion history (motion field) and reveal history: still pictures give no motion, a
// moving block leaves a trail that fades by Motion_Decay at the same rate per second at
// any frame rate, and the reveal ignores single changed pixels.
#include "HostViewport.h"
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"

#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

// Stored viewport 160 x 20: a 480 x 60 field, sampled exactly at output pixel (i, j) =
// field texel (3i + 1, 3j + 1). Inputs at twice the field size.
constexpr uint32_t kViewW = 160, kViewH = 20;
constexpr int kInputW = 960, kInputH = 120;

class MotionReveal : public LinkedPluginTest {
protected:
    std::vector<float> Frame(void* fx, const HostTexture& input, double time)
    {
        host->SetTime(fx, time);
        HostFramebuffer output(kViewW, kViewH, true);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        return output.ReadFloat();
    }
    void Set(void* fx, const char* name, float value) { ASSERT_EQ(host->SetParameter(fx, name, value), FF_SUCCESS); }
};

ProbeConfig MotionProbe()
{
    ProbeConfig config;
    config.body = "// no generic inertia\nvoid main() { fragColor = motionAt(fxUV0 / maxUV); }\n";
    return config;
}

// White block on black over field texels [x0, x0 + 60) x [15, 45).
HostTexture BlockAt(int x0)
{
    return HostTexture::FromStraight(kInputW, kInputH, [=](int x, int y) {
        const int fx = x / 2, fy = y / 2;
        const bool on = fx >= x0 && fx < x0 + 60 && fy >= 15 && fy < 45;
        return on ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    });
}

TEST_F(MotionReveal, AStillPictureGivesNoMotion)
{
    ProbeRegistration probe(*host, MotionProbe());
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    HostTexture picture = HostTexture::FromStraight(kInputW, kInputH, [](int x, int y) {
        const float v = 0.5f + 0.5f * std::sin(x * 0.07f) * std::cos(y * 0.11f);
        return Rgba{v, 1.0f - v, 0.3f, 1.0f};
    });
    double t = 1.0;
    for (int frame = 0; frame < 5; ++frame, t += 1.0 / 60.0) {
        const auto pixels = Frame(fx, picture, t);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            ASSERT_EQ(pixels[i], 0.0f) << "trail, frame " << frame;
            ASSERT_EQ(pixels[i + 1], 0.0f) << "raw motion, frame " << frame;
            ASSERT_EQ(pixels[i + 3], 1.0f);
        }
    }
}

TEST_F(MotionReveal, AMovingBlockLeavesATrailThatFadesByTheDecayPerSecond)
{
    ProbeRegistration probe(*host, MotionProbe());
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    HostTexture before = BlockAt(60), after = BlockAt(150);

    struct Case {
        float decayParam;
        double fps;
        double perFrame; // expected fading of a trail per frame
    };
    const Case cases[] = {
        {0.9f, 60, 0.9},
        {0.9f, 30, 0.81},  // the same fading per second
        {1.5f, 60, 0.999}, // above 0.999 acts as 0.999
        {-0.5f, 60, 0.0},  // negative: no trail
    };
    // Field texels (91, 31) inside the old block and (181, 31) inside the new one.
    const int oldI = 30, newI = 60, row = 10;
    double t = 1.0;
    for (const Case& c : cases) {
        ASSERT_EQ(host->Resize(fx, kViewW, kViewH + 1), FF_SUCCESS); // new, cleared motion field
        Frame(fx, before, t += 0.5);
        ASSERT_EQ(host->Resize(fx, kViewW, kViewH), FF_SUCCESS);
        Set(fx, "Motion_Decay", c.decayParam);
        const double dt = 1.0 / c.fps;
        // Two warm-up frames and one that measures against a valid previous luma.
        for (int i = 0; i < 3; ++i) {
            const auto px = Frame(fx, before, t += dt);
            ASSERT_EQ(At(px, kViewW, oldI, row).g, 0.0f);
            ASSERT_NEAR(At(px, kViewW, oldI, row).b, 1.0f, 1e-3f) << "luma of the block";
        }
        auto px = Frame(fx, after, t += dt);
        for (int i : {oldI, newI}) {
            EXPECT_EQ(At(px, kViewW, i, row).g, 1.0f) << "raw motion where the block left and arrived";
            EXPECT_EQ(At(px, kViewW, i, row).r, 1.0f);
        }
        EXPECT_EQ(At(px, kViewW, 5, row).r, 0.0f) << "nothing moved there";

        double expected = 1.0;
        for (int k = 0; k < 3; ++k) {
            px = Frame(fx, after, t += dt);
            expected *= c.perFrame;
            EXPECT_EQ(At(px, kViewW, oldI, row).g, 0.0f) << "still again";
            EXPECT_NEAR(At(px, kViewW, oldI, row).r, expected, 1e-3 + 1e-3 * expected)
                << "decay " << c.decayParam << " at " << c.fps << " fps, frame " << k;
        }
    }
}

// [SECTION] Reveal history

ProbeConfig RevealProbe()
{
    ProbeConfig config;
    config.body = "// no generic inertia\nvoid main() { fragColor = srcPM(fxUV0 / maxUV); }\n";
    return config;
}

std::vector<uint8_t> ReadRgba8Texture(GLuint texture, int width, int height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

TEST_F(MotionReveal, ASingleChangedPixelDoesNotRaiseTheRevealButABlockDoes)
{
    ProbeRegistration probe(*host, RevealProbe());
    constexpr int W = 32, H = 32; // the input; the stabilised copies and the reveal have its size
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    Set(fx, "Motion_Mode", 1.0f); // "Motion": the reveal history runs
    ProbeEffect* effect = AsProbe(fx);

    auto picture = [&](int cx, int cy, int half) {
        return HostTexture::FromStraight(W, H, [=](int x, int y) {
            const bool on = std::abs(x - cx) <= half && std::abs(y - cy) <= half;
            return on ? Rgba{1, 1, 1, 1} : Rgba{0.2f, 0.2f, 0.2f, 1};
        });
    };
    HostTexture plain = picture(-10, -10, 0);
    HostTexture onePixel = picture(10, 10, 0);
    HostTexture block = picture(20, 20, 1);
    HostFramebuffer output(W, H);
    double t = 1.0;
    auto frame = [&](const HostTexture& input) {
        host->SetTime(fx, t += 1.0 / 60.0);
        ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    };
    auto reveal = [&]() {
        EXPECT_EQ(effect->StableInputWidth(), W);
        EXPECT_EQ(effect->StableInputHeight(), H);
        return ReadRgba8Texture(effect->NewestReveal(), W, H);
    };
    auto at = [&](const std::vector<uint8_t>& r, int x, int y, int channel) { return r[(y * W + x) * 4 + channel]; };

    for (int i = 0; i < 3; ++i) frame(plain); // warm-up
    ASSERT_NE(effect->NewestReveal(), 0u);
    frame(onePixel);
    auto r = reveal();
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(r[i * 4], 0) << "one changed pixel raises nothing, texel " << i;

    frame(block); // the pixel goes back (isolated again) and a 3 x 3 block appears
    r = reveal();
    EXPECT_EQ(at(r, 20, 20, 1), 255) << "raw change at the block's centre";
    EXPECT_EQ(at(r, 20, 20, 0), 255) << "trail at the block's centre";
    EXPECT_EQ(at(r, 10, 10, 0), 0) << "the lone pixel";
    EXPECT_EQ(at(r, 25, 20, 0), 0);

    // Still again: no raw change, the trail fades.
    int previous = 255;
    for (int i = 0; i < 3; ++i) {
        frame(block);
        r = reveal();
        EXPECT_EQ(at(r, 20, 20, 1), 0);
        EXPECT_LT(at(r, 20, 20, 0), previous);
        EXPECT_GT(at(r, 20, 20, 0), 0);
        previous = at(r, 20, 20, 0);
    }
}

TEST_F(MotionReveal, TheRevealWarmsUpAgainWhenItIsWantedAgain)
{
    ProbeRegistration probe(*host, RevealProbe());
    constexpr int W = 32, H = 32;
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    ProbeEffect* effect = AsProbe(fx);
    // A 5 x 5 block that blinks every frame: a change in every frame.
    HostTexture on = HostTexture::FromStraight(W, H, [](int x, int y) {
        return std::abs(x - 16) <= 2 && std::abs(y - 16) <= 2 ? Rgba{1, 1, 1, 1} : Rgba{0.2f, 0.2f, 0.2f, 1};
    });
    HostTexture off = HostTexture::FromStraight(W, H, [](int, int) { return Rgba{0.2f, 0.2f, 0.2f, 1}; });
    HostFramebuffer output(8, 8);
    double t = 1.0;
    int n = 0;
    uint8_t trail = 0; // the trail (r) at the centre after the last frame
    auto rawAtCentre = [&]() {
        host->SetTime(fx, t += 1.0 / 60.0);
        EXPECT_EQ(host->Process(fx, (n++ % 2) ? on : off, output), FF_SUCCESS);
        const std::vector<uint8_t> reveal = ReadRgba8Texture(effect->NewestReveal(), W, H);
        trail = reveal[(16 * W + 16) * 4];
        return reveal[(16 * W + 16) * 4 + 1];
    };

    Set(fx, "Motion_Mode", 1.0f);
    EXPECT_EQ(rawAtCentre(), 0) << "warm-up 1";
    EXPECT_EQ(rawAtCentre(), 0) << "warm-up 2";
    EXPECT_EQ(rawAtCentre(), 255) << "running";

    // Not wanted for a while (the stabilisation goes on: "Person" scope), then wanted again.
    Set(fx, "Motion_Mode", 0.0f);
    for (int i = 0; i < 2; ++i) {
        host->SetTime(fx, t += 1.0 / 60.0);
        ASSERT_EQ(host->Process(fx, (n++ % 2) ? on : off, output), FF_SUCCESS);
    }
    ASSERT_NE(effect->NewestReveal(), 0u) << "the history is kept while off";
    Set(fx, "Motion_Mode", 1.0f);
    EXPECT_EQ(rawAtCentre(), 0) << "warm-up 1 again";
    // The history starts again from nothing: the trail of before the pause is gone.
    EXPECT_EQ(trail, 0) << "trail at warm-up 1 again";
    EXPECT_EQ(rawAtCentre(), 0) << "warm-up 2 again";
    EXPECT_EQ(rawAtCentre(), 255) << "running again";
}

} // namespace
