// The HUD effect's picture through the built module, on the host's clock (FX_DEMO_CLOCK):
// tint, interlace, scan line, box outlines, Mix, transparency, premultiplied output, and
// the motion-only reveal around it.
#include "Pixels.h"
#include "PluginTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

namespace {

using testsupport::At;
using testsupport::Rgba;

// The HUD tint: hue h at saturation 0.85 and value 1.
struct Tint {
    double r, g, b;
};
Tint HueTint(double hue)
{
    auto channel = [&](double offset) {
        double f = hue + offset;
        f -= std::floor(f);
        const double p = std::fabs(f * 6.0 - 3.0);
        return 1.0 + (std::clamp(p - 1.0, 0.0, 1.0) - 1.0) * 0.85;
    };
    return {channel(0.0), channel(2.0 / 3.0), channel(1.0 / 3.0)};
}

// HUD colour of a grey of straight luma L (no box, no scan line, no interlace).
Tint HudColour(const Tint& hc, double L)
{
    const double k = 0.02 + (0.9 - 0.02) * L * L;
    const double white = std::pow(L, 4.0) * 0.3;
    return {hc.r * k + white, hc.g * k + white, hc.b * k + white};
}

class HudPicture : public testsupport::PluginTest {
protected:
    static void SetUpTestSuite()
    {
        // The module reads the switch once, at its first frame; the test list sets it too.
        if (!std::getenv("FX_DEMO_CLOCK")) setenv("FX_DEMO_CLOCK", "1", 1);
        PluginTest::SetUpTestSuite();
    }

    void* Hud(uint32_t width, uint32_t height)
    {
        void* fx = Instantiate(width, height);
        EXPECT_NE(fx, nullptr);
        return fx;
    }
    void Set(void* fx, const char* name, float value) { ASSERT_EQ(host->SetParameter(fx, name, value), FF_SUCCESS); }
    std::vector<float> Frame(void* fx, const HostTexture& input, const HostFramebuffer& output, double time)
    {
        host->SetTime(fx, time);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        return output.ReadFloat();
    }
    // No boxes, no glitch bands, no scan line: the tinted picture alone.
    void PlainLook(void* fx)
    {
        Set(fx, "Boxes", 0.0f);
        Set(fx, "Glitch", 0.0f);
        Set(fx, "Scan", 0.0f);
    }
};

// A stored viewport of 480 x 16 keeps the analysis field small where the test does not
// depend on `resolution`.
constexpr uint32_t kWideW = 480, kWideH = 16;

TEST_F(HudPicture, TintFollowsHueAndOddRowsAreDarkenedByScan)
{
    void* fx = Hud(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    PlainLook(fx);
    const double L = 128.0 / 255.0;
    HostTexture grey = HostTexture::FromStraight(16, 16, [](int, int) {
        return Rgba{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
    });
    HostFramebuffer output(8, 20, true);

    struct Case {
        float hue, scan;
        Tint tint;
    };
    const Case cases[] = {
        {0.42f, 0.0f, {0.15, 1.0, 1.0 - 0.85 * 0.48}}, {0.0f, 0.0f, {1.0, 0.15, 0.15}}, {1.0f, 0.0f, {1.0, 0.15, 0.15}},
        {0.42f, 0.4f, {0.15, 1.0, 1.0 - 0.85 * 0.48}}, {0.0f, 1.0f, {1.0, 0.15, 0.15}},
    };
    for (const Case& c : cases) {
        const Tint hc = HueTint(c.hue);
        ASSERT_NEAR(hc.r, c.tint.r, 1e-3);
        ASSERT_NEAR(hc.g, c.tint.g, 1e-3);
        ASSERT_NEAR(hc.b, c.tint.b, 1e-3);
        Set(fx, "Hue", c.hue);
        Set(fx, "Scan", c.scan);
        // Time 2: the scan line is at the middle, between rows 9 and 10 and 0.025 from both.
        const auto pixels = Frame(fx, grey, output, 2.0);
        const Tint col = HudColour(c.tint, L);
        for (int y = 0; y < 20; ++y) {
            const double darken = (y % 2 == 1) ? 1.0 - c.scan * 0.25 : 1.0;
            for (int x = 0; x < 8; ++x) {
                const Rgba px = At(pixels, 8, x, y);
                ASSERT_NEAR(px.r, col.r * darken, 2e-3) << "hue " << c.hue << " scan " << c.scan << " row " << y;
                ASSERT_NEAR(px.g, col.g * darken, 2e-3) << "hue " << c.hue << " scan " << c.scan << " row " << y;
                ASSERT_NEAR(px.b, col.b * darken, 2e-3) << "hue " << c.hue << " scan " << c.scan << " row " << y;
                ASSERT_EQ(px.a, 1.0f);
            }
        }
    }
}

TEST_F(HudPicture, ScanLineSitsWhereTheTimePutsIt)
{
    void* fx = Hud(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    PlainLook(fx);
    Set(fx, "Scan", 1.0f);
    Set(fx, "Rate", 6.0f); // the scan line does not depend on the rate
    HostTexture black = HostTexture::FromStraight(16, 16, [](int, int) { return Rgba{0, 0, 0, 1}; });
    HostFramebuffer output(4, 100, true);
    const Tint hc = HueTint(0.42);

    // The line is at fract(time / 4) of the height, sweeping upward; row r is centred at
    // (r + 0.5) / 100. Odd rows are darkened by a quarter.
    struct Case {
        double time;
        int row;
    };
    for (const Case c : {Case{1.5, 37}, Case{2.5, 62}, Case{6.5, 62}, Case{4097.5, 37}}) {
        const auto pixels = Frame(fx, black, output, c.time);
        for (int y = 0; y < 100; ++y) {
            const double darken = (y % 2 == 1) ? 0.75 : 1.0;
            const double k = (y == c.row ? 1.02 : 0.02) * darken; // the colour is clamped to 1
            ASSERT_NEAR(At(pixels, 4, 1, y).g, std::min(1.0, hc.g * k), 2e-3) << "time " << c.time << " row " << y;
            ASSERT_NEAR(At(pixels, 4, 1, y).b, std::min(1.0, hc.b * k), 2e-3) << "time " << c.time << " row " << y;
        }
    }
}

// Lengths of the vertical runs of outline pixels, column by column.
std::vector<int> VerticalOutlineRuns(const std::vector<float>& pixels, int width, int height, const Tint& hc)
{
    // Outline colour: the tint x 1.3, clamped (the progress bars are the plain tint).
    const double r = std::min(1.0, hc.r * 1.3), b = std::min(1.0, hc.b * 1.3);
    std::vector<int> runs;
    for (int x = 0; x < width; ++x) {
        int run = 0;
        for (int y = 0; y <= height; ++y) {
            bool outline = false;
            if (y < height) {
                const Rgba px = At(pixels, width, x, y);
                outline = std::fabs(px.r - r) < 0.01 && std::fabs(px.b - b) < 0.01 && px.g > 0.99f;
            }
            if (outline) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
    }
    return runs;
}

TEST_F(HudPicture, BoxOutlinesAreTwoPixelsThickVerticallyAtEverySize)
{
    HostTexture black = HostTexture::FromStraight(16, 16, [](int, int) { return Rgba{0, 0, 0, 1}; });
    const Tint hc = HueTint(0.42);
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{240, 60}, Size{320, 160}}) {
        // `resolution` is the size the host gave the instance, here the output's.
        void* fx = Hud(static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height));
        ASSERT_NE(fx, nullptr);
        Set(fx, "Boxes", 1.0f); // each cell shows a box with probability one half
        // Rate 1 at time 3: tick 3. (Tick 0 puts the box of cell (0, 0) exactly on pixel
        // centres at some sizes, where rounding decides between two and three pixels.)
        Set(fx, "Glitch", 0.0f);
        Set(fx, "Scan", 0.0f);
        HostFramebuffer output(s.width, s.height, true);
        const auto pixels = Frame(fx, black, output, 3.0);
        const auto runs = VerticalOutlineRuns(pixels, s.width, s.height, hc);
        // Top and bottom edges give short runs; the side edges run the box's full height
        // (0.45 of a cell, a quarter of the height).
        const int sideRun = static_cast<int>(0.45 * s.height / 4.0) - 1;
        int edges = 0;
        for (int run : runs) {
            if (run >= sideRun) continue;
            EXPECT_EQ(run, 2) << s.width << "x" << s.height;
            ++edges;
        }
        EXPECT_GE(edges, 8) << s.width << "x" << s.height << ": some boxes are drawn";
        Deinstantiate(fx);
    }
}

TEST_F(HudPicture, MixZeroGivesTheInput)
{
    void* fx = Hud(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    Set(fx, "Mix", 0.0f);
    Set(fx, "Boxes", 1.0f);
    Set(fx, "Glitch", 1.0f);
    Set(fx, "Scan", 1.0f);
    constexpr int W = 48, H = 27;
    HostTexture input = HostTexture::FromStraight(W, H, [](int x, int y) {
        return Rgba{(x % 5) / 4.0f, (y % 3) / 2.0f, 0.3f, (x + 2 * y) % 4 / 3.0f};
    });
    HostFramebuffer reference(W, H, true);
    {
        // The input as floats, read through a framebuffer.
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.id, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, reference.framebuffer);
        glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
    }
    const auto expected = reference.ReadFloat();
    HostFramebuffer output(W, H, true);
    for (int frame = 0; frame < 3; ++frame) {
        const auto pixels = Frame(fx, input, output, 1.0 + frame / 60.0);
        for (size_t i = 0; i < pixels.size(); ++i) ASSERT_NEAR(pixels[i], expected[i], 1e-5) << "value " << i;
    }
}

// Volume_3D lights the body as a relief; up to 0.001 it leaves the picture as at 0 (the
// frame is then drawn by a program without the relief). Two instances see the same frames.
TEST_F(HudPicture, VolumeLightsTheBodyAboveOneThousandth)
{
    constexpr int W = 64, H = 36;
    HostTexture input = HostTexture::FromStraight(W, H, [](int x, int y) {
        const float d = std::hypot(x - 32.0f, y - 18.0f);
        return Rgba{0.6f, 0.5f, 0.4f, std::clamp((14.0f - d) / 6.0f, 0.0f, 1.0f)};
    });
    struct Case {
        float volume;
        bool same;
    };
    for (const Case c : {Case{0.001f, true}, Case{1.0f, false}}) {
        void* flat = Hud(kWideW, kWideH);
        void* lit = Hud(kWideW, kWideH);
        ASSERT_TRUE(flat && lit);
        for (void* fx : {flat, lit}) PlainLook(fx);
        Set(lit, "Volume_3D", c.volume);
        HostFramebuffer output(W, H, true);
        double largest = 0.0;
        for (int frame = 0; frame < 3; ++frame) {
            const auto a = Frame(flat, input, output, 1.0 + frame / 60.0);
            const auto b = Frame(lit, input, output, 1.0 + frame / 60.0);
            for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(double(a[i]) - b[i]));
        }
        if (c.same)
            EXPECT_EQ(largest, 0.0) << c.volume;
        else
            EXPECT_GT(largest, 0.05) << c.volume;
        Deinstantiate(flat);
        Deinstantiate(lit);
    }
}

TEST_F(HudPicture, TransparentInputStaysTransparentWithoutGlitch)
{
    void* fx = Hud(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    Set(fx, "Glitch", 0.0f);
    Set(fx, "Boxes", 1.0f);
    Set(fx, "Scan", 1.0f);
    constexpr int W = 64, H = 36;
    auto inside = [](int x, int y) { return (x - 32) * (x - 32) + (y - 18) * (y - 18) < 144; };
    HostTexture keyed = HostTexture::FromStraight(W, H, [&](int x, int y) {
        return inside(x, y) ? Rgba{0.8f, 0.6f, 0.4f, 1} : Rgba{0, 0, 0, 0};
    });
    HostFramebuffer output(W, H, true);
    for (const double time : {1.0, 2.3, 3.7}) {
        const auto pixels = Frame(fx, keyed, output, time);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const Rgba px = At(pixels, W, x, y);
                if (inside(x, y)) {
                    ASSERT_EQ(px.a, 1.0f) << x << "," << y;
                } else {
                    ASSERT_TRUE(px.r == 0 && px.g == 0 && px.b == 0 && px.a == 0) << x << "," << y << " at " << time << ": " << px.r << " " << px.g << " " << px.b << " " << px.a;
                }
            }
        }
    }
}

TEST_F(HudPicture, OutputIsAlwaysValidPremultipliedColour)
{
    struct Setting {
        const char* name;
        float value;
    };
    const std::vector<std::vector<Setting>> cases = {
        {},
        {{"Glitch", 1}, {"Boxes", 1}, {"Scan", 1}, {"Volume_3D", 1}, {"Rate", 6}},
        {{"Studio_3D", 1}, {"Volume_3D", 1}, {"Hue", 0.9f}},
        {{"Motion_Mode", 1}, {"Motion", 0.5f}, {"Mix", 0.5f}, {"Inertia", 2}},
        {{"Scope", 1}, {"Mask_Source", 1}, {"Luma_Key", 0.3f}, {"Edge_Smooth", 1}, {"Render_Scale", 3}},
    };
    constexpr int W = 64, H = 36;
    HostFramebuffer output(W, H, true);
    for (size_t n = 0; n < cases.size(); ++n) {
        void* fx = Hud(kWideW, kWideH);
        ASSERT_NE(fx, nullptr);
        for (const Setting& s : cases[n]) Set(fx, s.name, s.value);
        for (int frame = 0; frame < 4; ++frame) {
            // A keyed, textured body with soft edges that moves a little every frame.
            HostTexture input = HostTexture::FromStraight(W, H, [&](int x, int y) {
                const float d = std::hypot(x - 28.0f - 3.0f * frame, y - 18.0f);
                const float alpha = std::clamp((14.0f - d) / 4.0f, 0.0f, 1.0f);
                return Rgba{0.5f + 0.5f * std::sin(x * 0.7f), (y % 4) / 3.0f, 1.0f, alpha};
            });
            const auto pixels = Frame(fx, input, output, 1.0 + frame / 30.0);
            for (int i = 0; i < W * H; ++i) {
                const Rgba px = At(pixels, W, i % W, i / W);
                ASSERT_TRUE(std::isfinite(px.r) && std::isfinite(px.g) && std::isfinite(px.b) && std::isfinite(px.a))
                    << "case " << n;
                ASSERT_GE(px.a, 0.0f) << "case " << n;
                ASSERT_LE(px.a, 1.0f) << "case " << n;
                for (float c : {px.r, px.g, px.b}) {
                    ASSERT_GE(c, 0.0f) << "case " << n << " pixel " << i;
                    ASSERT_LE(c, px.a + 1e-6f) << "case " << n << " pixel " << i;
                }
            }
        }
        Deinstantiate(fx);
    }
}

// [SECTION] Motion-only reveal around the HUD

TEST_F(HudPicture, WithMotionModeOnlyMovingPartsShowTheEffect)
{
    void* fx = Hud(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    Set(fx, "Motion_Mode", 1.0f); // "Motion", Motion 1
    constexpr int W = 64, H = 36;
    auto blockAt = [&](int x0) {
        return HostTexture::FromStraight(W, H, [=](int x, int y) {
            const bool on = x >= x0 && x < x0 + 10 && y >= 10 && y < 26;
            return on ? Rgba{0.9f, 0.9f, 0.9f, 1} : Rgba{0.4f, 0.4f, 0.4f, 1};
        });
    };
    HostTexture still = blockAt(10), moved = blockAt(40);
    HostFramebuffer output(W, H, true);
    auto expectInput = [&](const std::vector<float>& pixels, int x, int y, float value, const char* what) {
        const Rgba px = At(pixels, W, x, y);
        EXPECT_NEAR(px.r, value, 1e-5) << what << " at " << x << "," << y;
        EXPECT_NEAR(px.g, value, 1e-5) << what << " at " << x << "," << y;
        EXPECT_NEAR(px.b, value, 1e-5) << what << " at " << x << "," << y;
    };
    const float grey = 102 / 255.0f, light = 230 / 255.0f;
    double t = 1.0;
    for (int frame = 0; frame < 4; ++frame) {
        const auto pixels = Frame(fx, still, output, t += 1.0 / 60.0);
        for (int y = 0; y < H; y += 5) {
            for (int x = 0; x < W; x += 3) {
                const bool on = x >= 10 && x < 20 && y >= 10 && y < 26;
                expectInput(pixels, x, y, on ? light : grey, "still picture");
            }
        }
    }
    const auto pixels = Frame(fx, moved, output, t += 1.0 / 60.0);
    // Where the block arrived the HUD shows: tinted, far from the input's grey.
    const Rgba arrived = At(pixels, W, 45, 18);
    EXPECT_GT(std::fabs(arrived.r - light) + std::fabs(arrived.b - light), 0.3f);
    EXPECT_GT(arrived.g, arrived.r + 0.2f) << "the green tint of Hue 0.42";
    // Where nothing changed the input shows.
    expectInput(pixels, 2, 2, grey, "unchanged corner");
    expectInput(pixels, 61, 33, grey, "unchanged corner");
}

} // namespace
