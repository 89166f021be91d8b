// The mask field (modes, luma key band, blur spreads) and the temporal stabilisation of
// the field and of the input picture, seen through a probe effect that writes the field
// or its input picture as its colour into a float framebuffer.
#include "HostViewport.h"
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"

#include <cmath>
#include <string>

using namespace testsupport;

namespace {

// Stored viewport 160 x 20 gives a 480 x 60 field; a 160 x 20 output then samples field
// texel (3i + 1, 3j + 1) exactly at output pixel (i, j).
constexpr uint32_t kViewW = 160, kViewH = 20;
constexpr int kFieldW = 480, kFieldH = 60;
// Inputs at twice the field size put the mask pass's four taps on texel centres.
constexpr int kInputW = 2 * kFieldW, kInputH = 2 * kFieldH;

// The probe bodies below read the fields at the undisplaced position ("no inertia" in
// the text switches generic inertia off).
ProbeConfig FieldProbe()
{
    ProbeConfig config;
    config.body = "// no generic inertia\nvoid main() { fragColor = field(fxUV0 / maxUV); }\n";
    return config;
}

ProbeConfig InputProbe()
{
    ProbeConfig config;
    config.body = "// no generic inertia\nvoid main() { fragColor = srcPM(fxUV0 / maxUV); }\n";
    return config;
}

constexpr float kHalfTolerance = 1.5e-3f; // RGBA16F field near 0.5 .. 1

class MaskField : public LinkedPluginTest {
protected:
    std::vector<float> Frame(void* fx, const HostTexture& input, double time = -1.0)
    {
        if (time >= 0.0) host->SetTime(fx, time);
        HostFramebuffer output(kViewW, kViewH, true);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        return output.ReadFloat();
    }
    void Set(void* fx, const char* name, float value) { ASSERT_EQ(host->SetParameter(fx, name, value), FF_SUCCESS); }
};

// [SECTION] Mask modes

TEST_F(MaskField, ModesAndLumaKeyBand)
{
    ProbeRegistration probe(*host, FieldProbe());
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    Set(fx, "Edge_Smooth", 0.0f); // field passed through unchanged, no input stabilisation

    const float grey = 100.0f / 255.0f;
    struct Case {
        const char* what;
        float scope, maskSource, lumaKey;
        Rgba straight; // input colour (straight) and alpha
        float r;       // expected mask
    };
    const Case cases[] = {
        {"alpha: half-transparent white", 1, 0, 0.12f, {1, 1, 1, 128 / 255.0f}, 128 / 255.0f},
        {"alpha: transparent", 1, 0, 0.12f, {0, 0, 0, 0}, 0},
        {"luma key at the threshold", 1, 1, grey, {grey, grey, grey, 1}, 0.5f},
        {"luma key well above", 1, 1, grey - 0.05f, {grey, grey, grey, 1}, 1},
        {"luma key well below", 1, 1, grey + 0.05f, {grey, grey, grey, 1}, 0},
        {"luma key: opaque black at key 0", 1, 1, 0.0f, {0, 0, 0, 1}, 0.5f},
        {"luma key: transparent never counts", 1, 1, 0.0f, {0, 0, 0, 0}, 0},
        {"full frame: transparent is person", 0, 0, 0.12f, {0, 0, 0, 0}, 1},
        {"full frame overrides the luma key", 0, 1, 0.9f, {grey, grey, grey, 1}, 1},
        // The mask source is the option value rounded: 0.4 alpha, 0.6 luma key, 1.5 Person
        // (auto), whose picture here is keyed all over, so its alpha wins; 2.6 names no
        // option and is the alpha.
        {"mask source 0.4", 1, 0.4f, 0.9f, {0.4f, 0.4f, 0.4f, 0.4f}, 0.4f},
        {"mask source 0.6", 1, 0.6f, 0.9f, {0.4f, 0.4f, 0.4f, 0.4f}, 0},
        {"mask source 1.5", 1, 1.5f, 0.9f, {0.4f, 0.4f, 0.4f, 0.4f}, 0.4f},
        {"mask source 2.6", 1, 2.6f, 0.9f, {0.4f, 0.4f, 0.4f, 0.4f}, 0.4f},
        {"full frame overrides Person (auto)", 0, 2, 0.9f, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        Set(fx, "Scope", c.scope);
        Set(fx, "Mask_Source", c.maskSource);
        Set(fx, "Luma_Key", c.lumaKey);
        HostTexture input = HostTexture::FromStraight(kInputW, kInputH, [&](int, int) { return c.straight; });
        // Luma x coverage of a grey is its premultiplied value, as uploaded in bytes.
        const float expectedA = std::round(c.straight.r * c.straight.a * 255.0f) / 255.0f;
        const auto pixels = Frame(fx, input);
        for (int j = 0; j < static_cast<int>(kViewH); j += 3) {
            for (int i = 0; i < static_cast<int>(kViewW); i += 7) {
                const Rgba f = At(pixels, kViewW, i, j);
                ASSERT_NEAR(f.r, c.r, kHalfTolerance) << c.what;
                ASSERT_NEAR(f.g, c.r, kHalfTolerance) << c.what << " (a uniform mask blurs to itself)";
                ASSERT_NEAR(f.b, c.r, kHalfTolerance) << c.what;
                ASSERT_NEAR(f.a, expectedA, kHalfTolerance) << c.what;
            }
        }
    }
}

// [SECTION] Blur spreads

TEST_F(MaskField, OnePersonTexelSpreadsIntoTheSoftAndWideChannels)
{
    ProbeRegistration probe(*host, FieldProbe());
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    Set(fx, "Scope", 1.0f);
    Set(fx, "Edge_Smooth", 0.0f);

    // Field texel (241, 31) is person (output pixel (80, 10)); nothing else is.
    const int K = 241, J = 31;
    HostTexture input = HostTexture::FromStraight(kInputW, kInputH, [&](int x, int y) {
        const bool on = x / 2 == K && y / 2 == J;
        return on ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
    });
    const auto pixels = Frame(fx, input);

    // Separable Gaussians: 9 taps exp(-i^2/8) one texel apart, 15 taps exp(-i^2/32)
    // three texels apart, each normalised by its own sum.
    auto small = [](int d) { return std::abs(d) <= 4 ? std::exp(-d * d / 8.0) : 0.0; };
    auto wide = [](int d) { return d % 3 == 0 && std::abs(d) <= 21 ? std::exp(-(d / 3) * (d / 3) / 32.0) : 0.0; };
    double smallSum = 0, wideSum = 0;
    for (int i = -4; i <= 4; ++i) smallSum += std::exp(-i * i / 8.0);
    for (int i = -7; i <= 7; ++i) wideSum += std::exp(-i * i / 32.0);

    double gTotal = 0, bTotal = 0;
    for (int j = 0; j < static_cast<int>(kViewH); ++j) {
        for (int i = 0; i < static_cast<int>(kViewW); ++i) {
            const int dx = 3 * i + 1 - K, dy = 3 * j + 1 - J;
            const Rgba f = At(pixels, kViewW, i, j);
            const double g = small(dx) * small(dy) / (smallSum * smallSum);
            const double b = wide(dx) * wide(dy) / (wideSum * wideSum);
            const bool centre = dx == 0 && dy == 0;
            // (Texture coordinates interpolated by the rasteriser are a little off the
            // texel centres, hence the tolerances.)
            ASSERT_NEAR(f.r, centre ? 1.0f : 0.0f, 3e-3f) << "the mask keeps its sharp edge at " << dx << "," << dy;
            ASSERT_NEAR(f.a, centre ? 1.0f : 0.0f, 3e-3f) << "luma is not blurred";
            ASSERT_NEAR(f.g, g, 3e-4 + 4e-3 * g) << "soft channel at " << dx << "," << dy;
            ASSERT_NEAR(f.b, b, 3e-5 + 4e-3 * b) << "wide channel at " << dx << "," << dy;
            gTotal += f.g;
            bTotal += f.b;
        }
    }
    // The wide channel reaches 21 texels, the soft one only 4 (none at 6).
    EXPECT_GT(At(pixels, kViewW, 80 + 7, 10).b, 0.0f);
    EXPECT_LT(At(pixels, kViewW, 80 + 8, 10).b, 1e-5f);
    EXPECT_GT(At(pixels, kViewW, 80 + 1, 10).g, 0.0f);
    EXPECT_LT(At(pixels, kViewW, 80 + 2, 10).g, 1e-5f);
    EXPECT_GT(gTotal, 0.0);
    EXPECT_GT(bTotal, 0.0);
}

// [SECTION] Field stabilisation

TEST_F(MaskField, FieldStabilisationDampsSmallChangesByAminAtAnyFrameRate)
{
    ProbeRegistration probe(*host, FieldProbe());
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    Set(fx, "Scope", 0.0f); // "Full Frame": no input stabilisation, the field's luma follows the input

    // Dark greys keep the field's half floats fine-grained; the step of 15/255 stays below
    // the 0.06 at which changes start to be taken faster.
    const float v0 = 2.0f / 255.0f, v1 = 17.0f / 255.0f, v2 = 137.0f / 255.0f;
    HostTexture grey0 = HostTexture::FromStraight(kInputW, kInputH, [&](int, int) { return Rgba{v0, v0, v0, 1}; });
    HostTexture grey1 = HostTexture::FromStraight(kInputW, kInputH, [&](int, int) { return Rgba{v1, v1, v1, 1}; });
    HostTexture grey2 = HostTexture::FromStraight(kInputW, kInputH, [&](int, int) { return Rgba{v2, v2, v2, 1}; });

    struct Case {
        float edgeSmooth;
        double fps;
        double amin;
    };
    const Case cases[] = {
        {0.8f, 60, 0.28},              // keep 0.72
        {0.8f, 30, 1.0 - 0.72 * 0.72}, // the same smoothing per second
        {1.0f, 60, 0.1},
        {0.0f, 60, 1.0}, // no smoothing
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host->Resize(fx, kViewW, kViewH + 1), FF_SUCCESS); // new field targets: warm-up again
        Frame(fx, grey0, 0.5);
        ASSERT_EQ(host->Resize(fx, kViewW, kViewH), FF_SUCCESS);
        Set(fx, "Edge_Smooth", c.edgeSmooth);
        double t = 1.0;
        const double dt = 1.0 / c.fps;
        // Warm-up: the first two runs take this frame's value, whatever came before.
        auto px = Frame(fx, grey1, t);
        EXPECT_NEAR(At(px, kViewW, 40, 10).a, v1, 1e-4) << "warm-up frame 1";
        px = Frame(fx, grey0, t += dt);
        EXPECT_NEAR(At(px, kViewW, 40, 10).a, v0, 1e-4) << "warm-up frame 2";

        // A small change moves by amin per frame.
        px = Frame(fx, grey1, t += dt);
        const double a1 = v0 + (v1 - v0) * c.amin;
        EXPECT_NEAR(At(px, kViewW, 40, 10).a, a1, 2e-4) << "es " << c.edgeSmooth << " at " << c.fps << " fps";
        px = Frame(fx, grey1, t += dt);
        const double a2 = a1 + (v1 - a1) * c.amin;
        EXPECT_NEAR(At(px, kViewW, 40, 10).a, a2, 2e-4) << "es " << c.edgeSmooth << " at " << c.fps << " fps";

        // A change of 0.35 or more is taken at once.
        px = Frame(fx, grey2, t += dt);
        EXPECT_NEAR(At(px, kViewW, 40, 10).a, v2, kHalfTolerance) << "es " << c.edgeSmooth;
    }
}

// [SECTION] Input stabilisation

TEST_F(MaskField, InputStabilisationDampsAlphaFlickerAndTakesStepsAtOnce)
{
    ProbeRegistration probe(*host, InputProbe());
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    auto whiteAt = [](float alpha) {
        return HostTexture::FromStraight(kViewW, kViewH, [=](int, int) { return Rgba{1, 1, 1, alpha}; });
    };
    HostTexture a200 = whiteAt(200 / 255.0f), a213 = whiteAt(213 / 255.0f), a0 = whiteAt(0.0f), a1 = whiteAt(1.0f);
    const double kByte = 0.6 / 255.0; // the stabilised copy is RGBA8

    struct Case {
        const char* what;
        float scope, edgeSmooth, motionMode;
        double amin; // 1: the picture passes unchanged
    };
    const Case cases[] = {
        {"person scope", 1, 0.8f, 0, 0.28},
        {"person scope, no smoothing, reveal wanted", 1, 0.0f, 1, 1.0},
        {"full frame, reveal wanted: full strength", 0, 0.8f, 1, 0.28},
        {"full frame, no reveal: no stabilisation", 0, 0.8f, 0, 1.0},
    };
    double t = 1.0;
    const double dt = 1.0 / 60.0;
    for (const Case& c : cases) {
        Set(fx, "Scope", c.scope);
        Set(fx, "Motion_Mode", c.motionMode);
        // A frame with the stage off, so that it starts again (and warms up) below.
        Set(fx, "Edge_Smooth", 0.0f);
        Set(fx, "Motion_Mode", 0.0f);
        Frame(fx, a0, t += dt);
        Set(fx, "Edge_Smooth", c.edgeSmooth);
        Set(fx, "Motion_Mode", c.motionMode);

        // Warm-up: two frames pass the picture unchanged.
        auto px = Frame(fx, a200, t += dt);
        EXPECT_NEAR(At(px, kViewW, 7, 7).a, 200 / 255.0, kByte) << c.what;
        px = Frame(fx, a213, t += dt);
        EXPECT_NEAR(At(px, kViewW, 7, 7).a, 213 / 255.0, kByte) << c.what;

        // A flicker of 0.05 is reduced to its amin share.
        px = Frame(fx, a200, t += dt);
        const double flicker = 213 / 255.0 + (200 / 255.0 - 213 / 255.0) * c.amin;
        EXPECT_NEAR(At(px, kViewW, 7, 7).a, flicker, kByte) << c.what;
        EXPECT_NEAR(At(px, kViewW, 7, 7).r, flicker, kByte) << c.what << ": white stays white";

        // A step from 0 to 1 (and back) is taken completely in one frame.
        Frame(fx, a0, t += dt);
        px = Frame(fx, a0, t += dt);
        EXPECT_NEAR(At(px, kViewW, 7, 7).a, 0.0, kByte) << c.what;
        px = Frame(fx, a1, t += dt);
        EXPECT_NEAR(At(px, kViewW, 7, 7).a, 1.0, kByte) << c.what;
        EXPECT_NEAR(At(px, kViewW, 7, 7).r, 1.0, kByte) << c.what;
    }
}

} // namespace
