// What a frame's program receives from the host: the frame counter, the default clock,
// tempo and bar phase, parameter values and the resolution, read back from a float
// framebuffer through a test-only effect that writes those uniforms as colour.
#include "ProbeTest.h"

#include <cmath>
#include <limits>

using probe::ProbeTest;

class FrameValues : public ProbeTest {
protected:
    static constexpr uint32_t kOption = 0; // Probe_Option: labels A, B, C, D
    static constexpr uint32_t kRange = 1;  // Probe_Range: 0 .. 6
};

TEST_F(FrameValues, FirstFrameIsOneAndItsTimeIsItsDeltaTime)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);

    const Texel first = Frame(fx, 0);
    EXPECT_EQ(first.b, 1.0f);
    // Default clock: seconds since the instance was made, and the whole of it is the
    // first frame's step.
    EXPECT_EQ(first.r, first.g);
    EXPECT_GE(first.r, 0.0f);

    const Texel second = Frame(fx, 0);
    EXPECT_EQ(second.b, 2.0f);
    // The step is measured between integer stamps, the times are rounded to float.
    EXPECT_NEAR(second.g, second.r - first.r, 1e-6f);
    EXPECT_GE(second.g, 0.0f);
}

TEST_F(FrameValues, DefaultClockIgnoresTheHostTransport)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetTime(fx, 5000.0), FF_SUCCESS);
    const Texel t = Frame(fx, 0);
    EXPECT_LT(t.r, 1000.0f) << "the default clock runs from the instance's construction";
}

TEST_F(FrameValues, EachInstanceCountsItsOwnFrames)
{
    void* a = InstantiateFast();
    void* b = InstantiateFast();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Frame(a, 0);
    Frame(a, 0);
    EXPECT_EQ(Frame(b, 0).b, 1.0f);
    EXPECT_EQ(Frame(a, 0).b, 3.0f);
}

TEST_F(FrameValues, TempoAndBarPhaseFollowTheLastBeatInfo)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(Frame(fx, 0).a, 120.0f);
    EXPECT_EQ(Frame(fx, 2).r, 0.0f);

    ASSERT_EQ(host->SetBeat(fx, 140.0f, 0.25f), FF_SUCCESS);
    EXPECT_EQ(Frame(fx, 0).a, 140.0f);
    EXPECT_EQ(Frame(fx, 2).r, 0.25f);

    // Non-finite tempo or phase is refused and changes nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(host->SetBeat(fx, nan, 0.5f), FF_FAIL);
    EXPECT_EQ(host->SetBeat(fx, 90.0f, inf), FF_FAIL);
    EXPECT_EQ(host->SetBeat(fx, -inf, 0.5f), FF_FAIL);
    EXPECT_EQ(Frame(fx, 0).a, 140.0f);
    EXPECT_EQ(Frame(fx, 2).r, 0.25f);
}

TEST_F(FrameValues, ParametersStartAtTheirRegisteredDefaults)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    const Texel t = Frame(fx, 1);
    EXPECT_EQ(t.r, 1.0f); // default option "B"
    EXPECT_EQ(t.g, 0.5f);
}

TEST_F(FrameValues, ValuesSentBeforeTheFirstFrameAreKept)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, kOption, 3.0f), FF_SUCCESS);
    ASSERT_EQ(host->SetParameter(fx, kRange, 5.5f), FF_SUCCESS);
    const Texel t = Frame(fx, 1);
    EXPECT_EQ(t.r, 3.0f);
    EXPECT_EQ(t.g, 5.5f);
}

TEST_F(FrameValues, UniformsCarryTheStoredParameterValue)
{
    struct Case {
        uint32_t index;
        float sent;
        float uniform;
    };
    const Case cases[] = {
        {kOption, 3.0f, 3.0f},  // fourth label
        {kOption, 7.0f, 0.0f},  // names no label: the first, value 0
        {kOption, 2.6f, 2.6f},  // third label, the float itself is kept
        {kOption, 4.0f, 0.0f},  // one past the last label
        {kOption, -1.0f, 0.0f}, // below the first label
        {kRange, 4.5f, 4.5f},   // in its own units, not normalised
        {kRange, 9.0f, 9.0f},   // above the range: not clamped
        {kRange, -2.0f, -2.0f},
    };
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " value " << c.sent);
        ASSERT_EQ(host->SetParameter(fx, c.index, c.sent), FF_SUCCESS);
        EXPECT_EQ(host->GetParameter(fx, c.index), c.uniform);
        const Texel t = Frame(fx, 1);
        EXPECT_EQ(c.index == kOption ? t.r : t.g, c.uniform);
    }
}

TEST_F(FrameValues, RefusedValuesLeaveTheUniformAlone)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, kRange, 2.0f), FF_SUCCESS);
    EXPECT_EQ(host->SetParameter(fx, kRange, std::numeric_limits<float>::quiet_NaN()), FF_FAIL);
    EXPECT_EQ(host->SetParameter(fx, kRange, std::numeric_limits<float>::infinity()), FF_FAIL);
    EXPECT_EQ(host->SetParameter(fx, kOption, -std::numeric_limits<float>::infinity()), FF_FAIL);
    const Texel t = Frame(fx, 1);
    EXPECT_EQ(t.r, 1.0f);
    EXPECT_EQ(t.g, 2.0f);
}

TEST_F(FrameValues, ResolutionFollowsTheStoredViewport)
{
    // The stored viewport, not the host framebuffer (kWidth x kHeight) the frame draws into.
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    Texel t = Frame(fx, 1);
    EXPECT_EQ(t.b, 480.0f);
    EXPECT_EQ(t.a, 16.0f);

    // Resize only stores the viewport; the next frame follows it.
    ASSERT_EQ(host->Resize(fx, 960, 32), FF_SUCCESS);
    t = Frame(fx, 1);
    EXPECT_EQ(t.b, 960.0f);
    EXPECT_EQ(t.a, 32.0f);

    // A refused resize keeps the last good one.
    EXPECT_EQ(host->Resize(fx, 0xFFFFFFFFu, 180), FF_FAIL);
    EXPECT_EQ(host->Resize(fx, 100000, 100000), FF_FAIL);
    t = Frame(fx, 1);
    EXPECT_EQ(t.b, 960.0f);
    EXPECT_EQ(t.a, 32.0f);
}

TEST_F(FrameValues, DisplayNamesOfOwnParametersUseSpaces)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(host->DisplayName(fx, kOption), "Probe Option");
    EXPECT_EQ(host->ParameterName(kOption), "Probe_Option");
    EXPECT_EQ(host->DisplayName(fx, kRange), "Probe Range");
}

TEST_F(FrameValues, TextureCoordinateCoversTheUsedPartOfTheInput)
{
    // The body names inertia in a comment, so fxUV is i_uv itself.
    probe::NextRecipe().body = "// no generic inertia here\n"
                               "void main() { fragColor = vec4(i_uv / maxUV, i_uv); }\n";
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);

    // The host's picture uses the lower-left 32 x 18 of a 64 x 36 texture.
    FFGLTextureStruct texture{32, 18, kWidth, kHeight, input().id};
    testsupport::HostFramebuffer output(kWidth, kHeight, true);
    ASSERT_EQ(host->Process(fx, texture, output), FF_SUCCESS);
    const std::vector<float> pixels = output.ReadFloat();
    for (const auto& xy : {std::pair<int, int>{0, 0}, {63, 0}, {0, 35}, {63, 35}, {20, 11}}) {
        SCOPED_TRACE(testing::Message() << "texel " << xy.first << "," << xy.second);
        const Texel t = At(pixels, kWidth, xy.first, xy.second);
        const float u = (xy.first + 0.5f) / kWidth; // bottom-left origin, 0 .. 1 over the output
        const float v = (xy.second + 0.5f) / kHeight;
        EXPECT_NEAR(t.r, u, 1e-4f);
        EXPECT_NEAR(t.g, v, 1e-4f);
        EXPECT_NEAR(t.b, u * 0.5f, 1e-4f);
        EXPECT_NEAR(t.a, v * 0.5f, 1e-4f);
    }
}
