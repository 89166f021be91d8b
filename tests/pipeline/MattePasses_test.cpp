// The person matte's passes after the network, on synthetic low-resolution mattes: the
// guided upsampling puts a soft matte's edge on the picture's colour edge, where a plain
// stretch leaves it soft and off; the steadying in the same draw holds a still picture's
// matte against flicker and follows a moving disc in the same frame.
#include "GpuTest.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/MatteSteadiness.h"
#include "fx/pipeline/MatteUpsampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using Texel = std::array<float, 4>;

std::vector<float> Fill(int w, int h, const std::function<Texel(int x, int y)>& fn)
{
    std::vector<float> texels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Texel t = fn(x, y);
            std::copy(t.begin(), t.end(), texels.begin() + (static_cast<size_t>(y) * w + x) * 4);
        }
    return texels;
}

// Reads a texture's texels back as RGBA floats, row 0 at the bottom.
std::vector<float> ReadTexture(GLuint texture, int w, int h)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<float> texels(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

float R(const std::vector<float>& texels, int w, int x, int y) { return texels[(static_cast<size_t>(y) * w + x) * 4]; }

class MattePasses : public shadertest::GpuTest {
protected:
    void SetUp() override
    {
        shadertest::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(quad.Initialise());
    }
    void TearDown() override
    {
        upsampling.Release();
        steadiness.Release();
        quad.Release();
        shadertest::GpuTest::TearDown();
    }

    ffglex::FullScreenQuad quad;
    fx::pipeline::MatteUpsampling upsampling;
    fx::pipeline::MatteSteadiness steadiness;
};

// A low-resolution matte 32 texels wide whose edge is a ramp over 6 texels centred at
// half the width, and a picture whose colour edge is sharp at 0.53 of the width: the
// person (warm colour) left of it. The upsampled matte steps where the colour does.
TEST_F(MattePasses, UpsamplingPutsTheEdgeOnThePicturesColourEdge)
{
    constexpr int kLowW = 32, kLowH = 8, kFieldW = 96, kFieldH = 24, kPicW = 192, kPicH = 48;
    constexpr double kEdge = 0.53;
    const Texel person{0.8f, 0.35f, 0.25f, 1}, background{0.15f, 0.25f, 0.6f, 1};
    const auto colourAt = [&](double u) { return u < kEdge ? person : background; };
    const auto lowMatte = [&](int x) { return std::clamp((x + 0.5 - (kLowW / 2.0 - 3.0)) / 6.0, 0.0, 1.0); };

    const GLuint matte = eval.makeFloatTexture(kLowW, kLowH, Fill(kLowW, kLowH, [&](int x, int) {
                                                   const float p = 1.0f - static_cast<float>(lowMatte(x));
                                                   return Texel{p, 0, 0, 1};
                                               }));
    // The network's input: the picture at the matte's size (a tap at each texel centre).
    const GLuint guide = eval.makeFloatTexture(
        kLowW, kLowH, Fill(kLowW, kLowH, [&](int x, int) { return colourAt((x + 0.5) / kLowW); }));
    const GLuint picture = eval.makeFloatTexture(
        kPicW, kPicH, Fill(kPicW, kPicH, [&](int x, int) { return colourAt((x + 0.5) / kPicW); }), GL_NEAREST);
    ASSERT_TRUE(matte && guide && picture);

    ASSERT_TRUE(upsampling.Ensure());
    ASSERT_TRUE(upsampling.Ensure(kLowW, kLowH));
    // A new history: the first step is the upsampled matte as it is.
    ASSERT_TRUE(steadiness.Ensure(kFieldW, kFieldH));
    const GLuint upsampled = upsampling.Run({matte, guide, picture, 1.0f, 1.0f, 1.0f / kFieldW, 1.0f / kFieldH},
                                            steadiness, 1.0f / 60.0f, quad);
    const std::vector<float> out = ReadTexture(upsampled, kFieldW, kFieldH);

    // Against the ideal step at the colour edge: the guided matte and a plain bilinear
    // stretch of the low-resolution matte.
    double guidedError = 0, stretchError = 0;
    int crossing = -1;
    const int row = kFieldH / 2;
    for (int x = 0; x < kFieldW; ++x) {
        const double u = (x + 0.5) / kFieldW;
        const double ideal = u < kEdge ? 1.0 : 0.0;
        const double lowX = std::clamp(u * kLowW - 0.5, 0.0, kLowW - 1.0);
        const int x0 = static_cast<int>(std::floor(lowX)), x1 = std::min(x0 + 1, kLowW - 1);
        const double stretch = 1.0 - (lowMatte(x0) + (lowMatte(x1) - lowMatte(x0)) * (lowX - x0));
        const double guided = R(out, kFieldW, x, row);
        guidedError += std::abs(guided - ideal);
        stretchError += std::abs(stretch - ideal);
        if (crossing < 0 && guided < 0.5) crossing = x;
        EXPECT_GE(guided, 0.0);
        EXPECT_LE(guided, 1.0);
    }
    EXPECT_LT(guidedError, 0.35 * stretchError) << "guided " << guidedError << ", stretch " << stretchError;
    // The step is at the colour edge, within a field texel.
    EXPECT_NEAR(crossing, kEdge * kFieldW, 1.0);
    // Far from the edge the matte is the network's.
    EXPECT_NEAR(R(out, kFieldW, 5, row), 1.0f, 0.01f);
    EXPECT_NEAR(R(out, kFieldW, kFieldW - 5, row), 0.0f, 0.01f);
    // The picture's colour under each texel comes along for the steadying.
    const float* texel = &out[(static_cast<size_t>(row) * kFieldW + 5) * 4];
    EXPECT_NEAR(texel[1], person[0], 2e-3f);
    EXPECT_NEAR(texel[3], person[2], 2e-3f);
}

// A flat matte of flat colour stays what it is (no overshoot from the fitted model), and
// the edge of the picture reads no texel beyond its border.
TEST_F(MattePasses, UpsamplingKeepsAFlatMatte)
{
    constexpr int kLowW = 16, kLowH = 16, kFieldW = 40, kFieldH = 40;
    for (const float level : {0.0f, 0.37f, 1.0f}) {
        SCOPED_TRACE(level);
        const GLuint matte = eval.makeSolidTexture(kLowW, kLowH, level, 0, 0, 1);
        const GLuint guide = eval.makeSolidTexture(kLowW, kLowH, 0.5f, 0.4f, 0.3f, 1);
        const GLuint picture = eval.makeSolidTexture(80, 80, 0.5f, 0.4f, 0.3f, 1);
        ASSERT_TRUE(upsampling.Ensure());
        ASSERT_TRUE(upsampling.Ensure(kLowW, kLowH));
        ASSERT_TRUE(steadiness.Ensure(kFieldW, kFieldH));
        steadiness.RestartWarmUp(); // the upsampled matte itself, not a blend with the level before
        const GLuint upsampled = upsampling.Run(
            {matte, guide, picture, 1.0f, 1.0f, 1.0f / kFieldW, 1.0f / kFieldH}, steadiness, 1.0f / 60.0f, quad);
        const std::vector<float> out = ReadTexture(upsampled, kFieldW, kFieldH);
        for (int y = 0; y < kFieldH; y += 3)
            for (int x = 0; x < kFieldW; x += 3) ASSERT_NEAR(R(out, kFieldW, x, y), level, 2e-3f) << x << "," << y;
    }
}

constexpr int kSteadyW = 48, kSteadyH = 32;

// A frame for the steadying as the upsampling draw makes it: `fn` gives each field
// texel's matte (r) and the picture's colour under it (gba). The network's matte and the
// picture are made at the field's size, nearest-sampled, so that the upsampled matte is
// the given one: where the window's matte is 0 or 1 the colour model changes nothing,
// and where it is between, every test frame has one colour under the matte's edge or
// the person's and the rest's colours are the frame's two exactly.
class SteadyFrames {
public:
    SteadyFrames(testsupport::ShaderEval& eval, fx::pipeline::MatteUpsampling& upsampling,
                 fx::pipeline::MatteSteadiness& steadiness, const ffglex::FullScreenQuad& quad)
        : mEval(eval), mUpsampling(upsampling), mSteadiness(steadiness), mQuad(quad)
    {
    }
    bool Ensure() { return mUpsampling.Ensure() && mUpsampling.Ensure(kSteadyW, kSteadyH) &&
                           mSteadiness.Ensure(kSteadyW, kSteadyH); }
    // One frame of the stage: the colour model of the frame's matte, then the steadied
    // matte at the field's size; returns it.
    GLuint Run(const std::function<Texel(int x, int y)>& fn)
    {
        const GLuint matte = mEval.makeFloatTexture(kSteadyW, kSteadyH, Fill(kSteadyW, kSteadyH, [&](int x, int y) {
                                                        return Texel{fn(x, y)[0], 0, 0, 1};
                                                    }), GL_NEAREST);
        const GLuint picture = mEval.makeFloatTexture(kSteadyW, kSteadyH, Fill(kSteadyW, kSteadyH, [&](int x, int y) {
                                                          const Texel t = fn(x, y);
                                                          return Texel{t[1], t[2], t[3], 1};
                                                      }), GL_NEAREST);
        const fx::pipeline::MatteUpsampling::Inputs in{matte, picture, picture, 1.0f, 1.0f,
                                                       1.0f / kSteadyW, 1.0f / kSteadyH};
        return mUpsampling.Run(in, mSteadiness, 1.0f / 60.0f, mQuad);
    }

private:
    testsupport::ShaderEval& mEval;
    fx::pipeline::MatteUpsampling& mUpsampling;
    fx::pipeline::MatteSteadiness& mSteadiness;
    const ffglex::FullScreenQuad& mQuad;
};

// A still picture: the same frame over and over gives the same matte every frame after
// the warm-up; a matte flickering between 0.3 and 0.7 on the same colours (the network
// on sensor noise) flickers by a quarter of that at most.
TEST_F(MattePasses, SteadyingHoldsAStillPicture)
{
    SteadyFrames frames(eval, upsampling, steadiness, quad);
    ASSERT_TRUE(frames.Ensure());
    const auto still = [](int x, int) { return Texel{x < kSteadyW / 2 ? 0.9f : 0.1f, 0.4f, 0.3f, 0.2f}; };
    std::vector<float> previous;
    for (int frame = 0; frame < 6; ++frame) {
        const GLuint newest = frames.Run(still);
        const std::vector<float> now = ReadTexture(newest, kSteadyW, kSteadyH);
        if (frame >= 2) {
            EXPECT_EQ(now, previous) << "frame " << frame;
        }
        EXPECT_NEAR(R(now, kSteadyW, 3, 3), 0.9f, 1e-3f);
        previous = now;
    }

    const auto low = [](int, int) { return Texel{0.3f, 0.4f, 0.3f, 0.2f}; };
    const auto high = [](int, int) { return Texel{0.7f, 0.4f, 0.3f, 0.2f}; };
    float last = -1, largestStep = 0;
    for (int frame = 0; frame < 20; ++frame) {
        const float value =
            R(ReadTexture(frame % 2 ? frames.Run(high) : frames.Run(low), kSteadyW, kSteadyH), kSteadyW, 10, 10);
        if (frame >= 8) largestStep = std::max(largestStep, std::abs(value - last));
        last = value;
    }
    EXPECT_LE(largestStep, 0.1f + 3e-3f) << "a flicker of 0.4 comes through as " << largestStep;
    EXPECT_GT(largestStep, 0.0f) << "the matte still moves toward the network's";
}

// A disc moving 3 texels a frame over a background of another colour: the steadied
// matte is the current disc in every frame, with no trail and no lag.
TEST_F(MattePasses, SteadyingFollowsAMovingDiscInTheSameFrame)
{
    SteadyFrames frames(eval, upsampling, steadiness, quad);
    ASSERT_TRUE(frames.Ensure());
    const auto disc = [](double cx) {
        return [cx](int x, int y) {
            const bool in = std::hypot(x + 0.5 - cx, y + 0.5 - kSteadyH / 2.0) < 8.0;
            return in ? Texel{1.0f, 0.8f, 0.6f, 0.5f} : Texel{0.0f, 0.1f, 0.2f, 0.3f};
        };
    };
    for (int frame = 0; frame < 8; ++frame) {
        const double cx = 10.0 + 3.0 * frame;
        const std::vector<float> now = ReadTexture(frames.Run(disc(cx)), kSteadyW, kSteadyH);
        for (int y = 0; y < kSteadyH; ++y)
            for (int x = 0; x < kSteadyW; ++x)
                ASSERT_NEAR(R(now, kSteadyW, x, y), disc(cx)(x, y)[0], 1e-3f)
                    << "frame " << frame << " at " << x << "," << y;
    }
}

// The picture's colour under a texel changes (the person moved) while the matte moves
// less than wholesale: the new matte is taken at once, not damped as flicker would be.
TEST_F(MattePasses, SteadyingTakesAMatteChangeWhereTheColourChanged)
{
    SteadyFrames frames(eval, upsampling, steadiness, quad);
    ASSERT_TRUE(frames.Ensure());
    const auto before = [](int, int) { return Texel{0.4f, 0.4f, 0.3f, 0.2f}; };
    const auto after = [](int, int) { return Texel{0.7f, 0.55f, 0.3f, 0.2f}; };
    for (int frame = 0; frame < 4; ++frame) frames.Run(before);
    const std::vector<float> now = ReadTexture(frames.Run(after), kSteadyW, kSteadyH);
    EXPECT_NEAR(R(now, kSteadyW, 10, 10), 0.7f, 1e-3f);
}

} // namespace
