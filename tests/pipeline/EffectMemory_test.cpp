// Effect memory passes through a probe effect that enables echo history, the pre-pass
// and state: echo ring order and ages, the capture interval and its resets, state
// iterations and time steps, and the pre-pass size rule.
#include "HostViewport.h"
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Stored viewport for the field: 480 x 16 texels keeps the analysis passes cheap.
constexpr uint32_t kViewW = 480, kViewH = 16;

class EffectMemory : public LinkedPluginTest {
protected:
    std::vector<float> Frame(void* fx, const HostTexture& input, const HostFramebuffer& output, double time)
    {
        host->SetTime(fx, time);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        return output.ReadFloat();
    }
};

// A solid input whose red byte identifies it.
HostTexture Marked(int id)
{
    const uint8_t r = static_cast<uint8_t>(16 * id);
    return HostTexture::Rgba8Solid(8, 8, r, 0, 0, 255);
}

// Row 0: echoAt(0 .. 3); row 1: (echoAge[i], echoCount).
constexpr char kEchoBody[] = R"glsl(// no generic inertia
void main()
{
    int i = int(gl_FragCoord.x);
    if (gl_FragCoord.y < 1.0)
        fragColor = echoAt(i, vec2(0.5));
    else
        fragColor = vec4(echoAge[i], float(echoCount), 0.0, 1.0);
}
)glsl";

TEST_F(EffectMemory, EchoRingKeepsTheNewestFirstWithTheirAges)
{
    ProbeConfig config;
    config.body = kEchoBody;
    config.historyDepth = 3;
    config.historyInterval = 0.1f;
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    HostFramebuffer output(4, 2, true);

    struct Step {
        double time;
        int frames[4]; // input ids seen as echoTex0 .. echoTex3
        double ages[4];
    };
    const Step steps[] = {
        {1.00, {1, 1, 1, 1}, {0, 0, 0, 0}},             // first capture fills the ring
        {1.05, {1, 1, 1, 1}, {0.05, 0.05, 0.05, 0.05}}, // within the interval: nothing
        {1.15, {3, 1, 1, 1}, {0, 0.15, 0.15, 0.15}},    // one slot replaced
        {1.26, {4, 3, 1, 1}, {0, 0.11, 0.26, 0.26}},
        {1.37, {5, 4, 3, 3}, {0, 0.11, 0.22, 0.22}}, // the oldest fills the fourth sampler
        {1.40, {5, 4, 3, 3}, {0.03, 0.14, 0.25, 0.25}},
        {1.48, {7, 5, 4, 4}, {0, 0.11, 0.22, 0.22}},
        {3.50, {8, 8, 8, 8}, {0, 0, 0, 0}}, // a pause of more than 1.5 s refills
        {3.00, {9, 9, 9, 9}, {0, 0, 0, 0}}, // so does time running back
    };
    int id = 0;
    for (const Step& s : steps) {
        HostTexture input = Marked(++id);
        const auto pixels = Frame(fx, input, output, s.time);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(At(pixels, 4, i, 0).r * 255.0f, 16.0f * s.frames[i]) << "t " << s.time << " echo " << i;
            EXPECT_NEAR(At(pixels, 4, i, 1).r, s.ages[i], 1e-6) << "t " << s.time << " age " << i;
            EXPECT_EQ(At(pixels, 4, i, 1).g, 3.0f) << "echoCount";
        }
    }
}

TEST_F(EffectMemory, ADelayOfZeroCapturesEveryFiftiethOfASecond)
{
    ProbeConfig config;
    config.body = kEchoBody;
    config.params = {{"Delay", 0.0f, 0.0f, 1.0f}};
    config.historyDepth = 2;
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    HostFramebuffer output(4, 2, true);
    struct Step {
        double time;
        int newest, older;
    };
    const Step steps[] = {{1.0, 1, 1}, {1.015, 1, 1}, {1.021, 3, 1}, {1.035, 3, 1}, {1.045, 5, 3}};
    int id = 0;
    for (const Step& s : steps) {
        HostTexture input = Marked(++id);
        const auto pixels = Frame(fx, input, output, s.time);
        EXPECT_FLOAT_EQ(At(pixels, 4, 0, 0).r * 255.0f, 16.0f * s.newest) << "t " << s.time;
        EXPECT_FLOAT_EQ(At(pixels, 4, 1, 0).r * 255.0f, 16.0f * s.older) << "t " << s.time;
        EXPECT_FLOAT_EQ(At(pixels, 4, 3, 0).r * 255.0f, 16.0f * s.older) << "t " << s.time;
    }
}

TEST_F(EffectMemory, EchoAndStateSizesFollowTheViewportUpToFullHd)
{
    ProbeConfig config;
    config.body = R"glsl(// no generic inertia
vec4 fxState(vec2 uv) { return vec4(1.0); }
void main()
{
    vec2 echo = vec2(textureSize(echoTex0, 0));
    fragColor = vec4(echo, 1.0 / stateTexel);
}
)glsl";
    config.historyDepth = 1;
    config.historyScale = 1.0f;
    config.state = true;
    config.stateScale = 0.5f;
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
    HostFramebuffer output(1, 1, true); // larger viewports are clipped to this pixel

    struct Case {
        int width, height;
        int echoWidth, echoHeight;   // viewport x 1, at least 8 a side, at most 1920 x 1080 pixels
        int stateWidth, stateHeight; // viewport x 0.5, likewise
    };
    const Case cases[] = {
        {3840, 2160, 1920, 1080, 1920, 1080},
        {2560, 1600, 1821, 1138, 1280, 800},
        {100, 50, 100, 50, 50, 25},
        {10, 4, 10, 8, 8, 8},
    };
    double t = 1.0;
    for (const Case& c : cases) {
        host->SetTime(fx, t += 0.5);
        ASSERT_EQ(ProcessWithViewport(*host, fx, input, output, 0, 0, c.width, c.height), FF_SUCCESS);
        const Rgba px = At(output.ReadFloat(), 1, 0, 0);
        EXPECT_EQ(px.r, static_cast<float>(c.echoWidth)) << c.width << "x" << c.height;
        EXPECT_EQ(px.g, static_cast<float>(c.echoHeight)) << c.width << "x" << c.height;
        EXPECT_NEAR(px.b, static_cast<float>(c.stateWidth), 1e-2f) << c.width << "x" << c.height;
        EXPECT_NEAR(px.a, static_cast<float>(c.stateHeight), 1e-2f) << c.width << "x" << c.height;
    }
}

// [SECTION] State

// The state counts its passes (r), keeps the last iteration number (g) and the sequence
// of iterations in base 4 (b). Row 0 of the output: the state the main pass sees; row 1:
// stateDt and stateTexel.
constexpr char kStateBody[] = R"glsl(// no generic inertia
vec4 fxState(vec2 uv)
{
    vec4 p = stateCell(uv);
    return vec4(p.r + 1.0, float(stateIter), p.b * 4.0 + float(stateIter + 1), 1.0);
}
void main()
{
    if (gl_FragCoord.y < 1.0)
        fragColor = stateCell(vec2(0.5));
    else
        fragColor = vec4(stateDt, stateTexel, 1.0);
}
)glsl";

TEST_F(EffectMemory, StateRunsItsIterationsInOrderAndResetsAfterPauses)
{
    ProbeConfig config;
    config.body = kStateBody;
    config.state = true;
    config.stateIterations = 3;
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
    HostFramebuffer output(16, 2, true); // state 16 x 8 (each side at least 8)
    HostFramebuffer wider(20, 2, true);  // state 20 x 8

    struct Step {
        const char* what;
        double time;
        const HostFramebuffer* target;
        float passes;   // passes since the memory was last cleared
        float sequence; // base-4 record of the iterations (0: not checked)
        float stateDt;
    };
    const Step steps[] = {
        {"first frame: cleared", 1.0, &output, 3, 27, 1.0f / 60.0f}, // iterations 0, 1, 2 -> "123"
        {"next frame", 1.02, &output, 6, 27 * 64 + 27, 0.02f},
        {"host time stands still", 1.02, &output, 9, 0, 1.0f / 240.0f},
        {"a long step is clamped", 1.5, &output, 12, 0, 1.0f / 15.0f},
        {"a pause of more than one second", 2.6, &output, 3, 27, 1.0f / 60.0f},
        {"time runs back", 2.0, &output, 3, 27, 1.0f / 60.0f},
        {"a new size", 2.02, &wider, 3, 27, 1.0f / 60.0f},
    };
    for (const Step& s : steps) {
        const auto pixels = Frame(fx, input, *s.target, s.time);
        const int width = s.target->width;
        const Rgba state = At(pixels, width, 3, 0);
        EXPECT_EQ(state.r, s.passes) << s.what;
        EXPECT_EQ(state.g, 2.0f) << s.what << ": the main pass sees the third iteration";
        if (s.sequence > 0) {
            EXPECT_EQ(state.b, s.sequence) << s.what;
        }
        const Rgba uniforms = At(pixels, width, 3, 1);
        EXPECT_FLOAT_EQ(uniforms.r, s.stateDt) << s.what;
        EXPECT_EQ(uniforms.g, 1.0f / static_cast<float>(width)) << s.what;
        EXPECT_EQ(uniforms.b, 1.0f / 8.0f) << s.what;
    }
}

// [SECTION] Pre-pass

// The "Show" parameter picks what the (uniform) output carries: 0 the pre-pass size
// from preTexel as bytes (exact through RGBA8), 1 what the pre-pass saw (resolution /
// 4096, beatClock), 2 the main pass's beatClock.
constexpr char kPreBody[] = R"glsl(// no generic inertia
vec4 fxPre(vec2 uv) { return vec4(resolution / 4096.0, beatClock, 1.0); }
void main()
{
    if (Show < 0.5) {
        vec2 s = floor(1.0 / preTexel + 0.5);
        fragColor = vec4(mod(s.x, 256.0), floor(s.x / 256.0), mod(s.y, 256.0), floor(s.y / 256.0)) / 255.0;
    } else if (Show < 1.5) {
        fragColor = preCell(vec2(0.5));
    } else {
        fragColor = vec4(beatClock, 0.0, 0.0, 1.0);
    }
}
)glsl";

TEST_F(EffectMemory, PrePassSizeKeepsRowsOnLargeOutputsAndStaysInItsBudget)
{
    ProbeConfig config;
    config.body = kPreBody;
    config.params = {{"Show", 0.0f, 0.0f, 2.0f}};
    config.pre = true;
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetBeat(fx, 120.0f, 0.25f), FF_SUCCESS);
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
    // The viewport gives the render size; drawing outside this 1 x 1 buffer is clipped.
    HostFramebuffer output(1, 1, true);

    struct Case {
        int width, height;
        float renderScale;
        int renderWidth, renderHeight;
        int preWidth, preHeight;
    };
    const Case cases[] = {
        {1920, 1080, 0, 1920, 1080, 1280, 720}, // 720 rows kept
        {1024, 768, 0, 1024, 768, 960, 720},
        {1280, 720, 0, 1280, 720, 1280, 720}, // never below the render size
        {640, 360, 0, 640, 360, 640, 360},
        {3840, 2160, 0, 3840, 2160, 1357, 763}, // 1920 x 1080 scaled into the budget
        {3840, 2160, 3, 1920, 1080, 1280, 720}, // "50%": the render size counts
    };
    const float kByte = 0.6f / 255.0f;
    for (const Case& c : cases) {
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", c.renderScale), FF_SUCCESS);
        Rgba shown[3];
        for (int show = 0; show < 3; ++show) {
            ASSERT_EQ(host->SetParameter(fx, "Show", static_cast<float>(show)), FF_SUCCESS);
            ASSERT_EQ(ProcessWithViewport(*host, fx, input, output, 0, 0, c.width, c.height), FF_SUCCESS);
            shown[show] = At(output.ReadFloat(), 1, 0, 0);
        }
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
            (c.renderScale == 3 ? " at 50%" : "");
        EXPECT_NEAR(shown[0].r * 255.0f, c.preWidth % 256, 1e-3f) << what;
        EXPECT_NEAR(shown[0].g * 255.0f, c.preWidth / 256, 1e-3f) << what;
        EXPECT_NEAR(shown[0].b * 255.0f, c.preHeight % 256, 1e-3f) << what;
        EXPECT_NEAR(shown[0].a * 255.0f, c.preHeight / 256, 1e-3f) << what;
        EXPECT_NEAR(shown[1].r, c.renderWidth / 4096.0f, kByte) << what << ": the pre-pass draws for the render size";
        EXPECT_NEAR(shown[1].g, c.renderHeight / 4096.0f, kByte) << what;
        EXPECT_NEAR(shown[1].b, 0.25f, kByte) << what << ": the pre-pass gets the main pass's bar clock";
        EXPECT_NEAR(shown[2].r, 0.25f, kByte) << what;
    }
}

} // namespace
