// The frame as a whole: frame-wide values (field size, render size, frame interval,
// bar clock), the scaled main pass and its copy, the host's bindings, GL objects per
// frame, failing frames and the hooks. Driven through the linked plugMain, mostly with
// a probe effect that writes the value under test as its colour.
#include "HostViewport.h"
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"
#include "ffgl/FFGLShader.h"
#include "ffgl/RenderTarget.h"
#include "fx/SharedTargetPool.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr float kRenderScaleFull = 1.0f;
constexpr float kRenderScaleHalf = 3.0f; // "50%"

ProbeConfig Probe(const std::string& mainBody)
{
    ProbeConfig config;
    config.body = "void main()\n{\n" + mainBody + "\n}\n";
    return config;
}

// Stored viewport for tests that do not look at the fields: a 480 x 16 field is cheap.
constexpr uint32_t kWideW = 480, kWideH = 16;

class FrameOrchestration : public LinkedPluginTest {
protected:
    void Frame(void* fx, const HostTexture& input, const HostFramebuffer& output)
    {
        ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    }

    struct BeatStep {
        float phase;
        float beatClock; // whole bars counted plus the phase, as the shader reads it
    };

    static ProbeConfig BeatClockProbe() { return Probe("fragColor = vec4(beatClock, 0.0, 0.0, 1.0);"); }

    // Gives the host's bar phase of each step in turn, one frame each, and reads the bar
    // clock the shader saw.
    void ExpectBeatClockAfterEachPhase(void* fx, const std::vector<BeatStep>& steps)
    {
        HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
        HostFramebuffer output(4, 4, true);
        for (const BeatStep& s : steps) {
            ASSERT_EQ(host->SetBeat(fx, 120.0f, s.phase), FF_SUCCESS);
            Frame(fx, input, output);
            EXPECT_FLOAT_EQ(At(output.ReadFloat(), 4, 0, 0).r, s.beatClock) << "phase " << s.phase;
        }
    }
};

// [SECTION] Field size

TEST_F(FrameOrchestration, FieldSizeFollowsTheStoredViewportAspect)
{
    ProbeRegistration probe(*host, Probe("fragColor = vec4(fieldTexel, 0.0, 1.0);"));
    struct Case {
        uint32_t width, height;
        int fieldWidth, fieldHeight;
    };
    const Case cases[] = {
        {1920, 1080, 480, 270}, {1080, 1920, 270, 480}, {100, 1, 480, 16}, {160, 90, 480, 270}, {90, 160, 270, 480},
    };
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
    HostFramebuffer output(4, 4, true);
    void* fx = Instantiate(cases[0].width, cases[0].height);
    ASSERT_NE(fx, nullptr);
    for (const Case& c : cases) {
        // A resize to another aspect ratio changes the field on the next frame.
        ASSERT_EQ(host->Resize(fx, c.width, c.height), FF_SUCCESS);
        Frame(fx, input, output);
        const Rgba px = At(output.ReadFloat(), 4, 0, 0);
        EXPECT_EQ(px.r, 1.0f / static_cast<float>(c.fieldWidth)) << c.width << "x" << c.height;
        EXPECT_EQ(px.g, 1.0f / static_cast<float>(c.fieldHeight)) << c.width << "x" << c.height;
    }
}

// [SECTION] Render size and the output copy

// `resolution` as four bytes: x mod 256, x / 256, y mod 256, y / 256 (exact through RGBA8).
const char* const kResolutionBytes = "fragColor = vec4(mod(resolution.x, 256.0), floor(resolution.x / 256.0),\n"
                                     "                 mod(resolution.y, 256.0), floor(resolution.y / 256.0)) / 255.0;";

void ExpectResolution(const Rgba& px, int width, int height, const std::string& what)
{
    EXPECT_NEAR(px.r * 255.0f, static_cast<float>(width % 256), 1e-3f) << what;
    EXPECT_NEAR(px.g * 255.0f, static_cast<float>(width / 256), 1e-3f) << what;
    EXPECT_NEAR(px.b * 255.0f, static_cast<float>(height % 256), 1e-3f) << what;
    EXPECT_NEAR(px.a * 255.0f, static_cast<float>(height / 256), 1e-3f) << what;
}

TEST_F(FrameOrchestration, HalfScaleDrawsAtHalfSizeAndCopiesOverTheWholeViewport)
{
    ProbeRegistration probe(*host, Probe(kResolutionBytes));
    HostTexture input = HostTexture::Rgba8Solid(16, 16, 10, 20, 30, 255);

    // 64 x 36 at "50%": the main pass sees 32 x 18, and every output pixel is written.
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Render_Scale", kRenderScaleHalf), FF_SUCCESS);
    HostFramebuffer output(64, 36, true);
    output.Clear(0.5f, 0.5f, 0.5f, 0.5f);
    Frame(fx, input, output);
    const auto pixels = output.ReadFloat();
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) ExpectResolution(At(pixels, 64, x, y), 32, 18, "50% of 64 x 36");

    // 1920 x 1080 at "50%": 960 x 540 (viewport larger than the buffer; the copy is clipped).
    HostFramebuffer small(8, 8, true);
    ASSERT_EQ(ProcessWithViewport(*host, fx, input, small, 0, 0, 1920, 1080), FF_SUCCESS);
    ExpectResolution(At(small.ReadFloat(), 8, 0, 0), 960, 540, "50% of 1920 x 1080");

    // "Full" draws directly: `resolution` is the viewport the instance was given.
    ASSERT_EQ(host->SetParameter(fx, "Render_Scale", kRenderScaleFull), FF_SUCCESS);
    Frame(fx, input, output);
    ExpectResolution(At(output.ReadFloat(), 64, 5, 5), kWideW, kWideH, "Full");
}

TEST_F(FrameOrchestration, HalfScaleBlursAOnePixelPatternWhileFullKeepsIt)
{
    ProbeRegistration probe(*host, Probe("fragColor = vec4(mod(floor(gl_FragCoord.x), 2.0), 0.0, 0.0, 1.0);"));
    HostTexture input = HostTexture::Rgba8Solid(16, 16, 0, 0, 0, 255);
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    HostFramebuffer output(64, 36, true);

    struct Case {
        float renderScale;
        bool direct;
    };
    for (const Case c : {Case{kRenderScaleFull, true}, Case{kRenderScaleHalf, false}}) {
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", c.renderScale), FF_SUCCESS);
        const size_t poolBefore = fx::SharedTargetPoolSize();
        output.Clear(0.0f, 0.0f, 1.0f, 0.5f);
        Frame(fx, input, output);
        const auto pixels = output.ReadFloat();
        for (int y = 0; y < 36; ++y) {
            for (int x = 1; x < 63; ++x) {
                const Rgba px = At(pixels, 64, x, y);
                ASSERT_EQ(px.a, 1.0f) << "unwritten pixel " << x << "," << y;
                ASSERT_EQ(px.b, 0.0f);
                if (c.direct) {
                    ASSERT_EQ(px.r, static_cast<float>(x % 2)) << x << "," << y;
                } else {
                    // Output pixels 2k and 2k + 1 lie a quarter of a drawn pixel on
                    // either side of drawn pixel k (value k mod 2), next to one of the
                    // other value.
                    ASSERT_NEAR(px.r, (x / 2) % 2 == 1 ? 0.75f : 0.25f, 0.01f) << x << "," << y;
                }
            }
        }
        if (c.direct) {
            EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore) << "Full takes no shared target";
        }
    }
}

TEST_F(FrameOrchestration, BigOutputMakesTheInertiaLowPassOncePerFrame)
{
    // "fxInertiaPre" is 1 exactly when the main pass binds the once-per-frame low-pass.
    ProbeRegistration probe(*host, Probe("fragColor = vec4(fxInertiaPre, 0.0, 0.0, 1.0);"));
    HostTexture input = HostTexture::Rgba8Solid(16, 16, 0, 0, 0, 255);
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(AsProbe(fx)->HasGenericInertia());
    HostFramebuffer output(8, 8, true);
    struct Case {
        int width, height;
        float renderScale;
        float expected;
    };
    const Case cases[] = {
        {2560, 1600, 0.0f, 1.0f},             // 4,096,000 pixels at "Auto" (full size)
        {1920, 1080, 0.0f, 0.0f},             // 2,073,600 pixels
        {2560, 1600, kRenderScaleHalf, 0.0f}, // drawn at 1280 x 800
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", c.renderScale), FF_SUCCESS);
        ASSERT_EQ(ProcessWithViewport(*host, fx, input, output, 0, 0, c.width, c.height), FF_SUCCESS);
        EXPECT_EQ(At(output.ReadFloat(), 8, 0, 0).r, c.expected) << c.width << "x" << c.height;
    }
}

// [SECTION] The used part of a larger input texture

TEST_F(FrameOrchestration, EveryPassReadsOnlyTheUsedPartOfTheInputTexture)
{
    ProbeConfig config;
    config.body = R"glsl(// no generic inertia
void main()
{
    vec2 uv = fxUV0 / maxUV;
    if (Show < 0.5)
        fragColor = srcPM(uv);
    else if (Show < 1.5)
        fragColor = vec4(field(uv).a);
    else if (Show < 2.5)
        fragColor = vec4(motionAt(uv).b);
    else
        fragColor = echoAt(0, uv);
}
)glsl";
    config.params = {{"Show", 0.0f, 0.0f, 3.0f}};
    config.historyDepth = 1;
    ProbeRegistration probe(*host, config);

    // A 64 x 64 texture whose used 40 x 30 part is white on the left, black on the right;
    // the unused rest is white.
    HostTexture texture = HostTexture::FromStraight(64, 64, [](int x, int y) {
        const bool used = x < 40 && y < 30;
        return (!used || x < 20) ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    });
    FFGLTextureStruct input{};
    input.Width = 40;
    input.Height = 30;
    input.HardwareWidth = input.HardwareHeight = 64;
    input.Handle = texture.id;
    HostFramebuffer output(40, 30, true);

    struct Case {
        const char* what;
        float edgeSmooth, renderScale;
        int stableWidth, stableHeight; // the allocated size, within the render size when scaled
    };
    const Case cases[] = {
        {"host's texture", 0.0f, kRenderScaleFull, 0, 0},
        {"stabilised copy", 0.8f, kRenderScaleFull, 64, 64},
        {"stabilised copy at 50%", 0.8f, kRenderScaleHalf, 20, 16}, // 20 x 15, at least 16 rows
    };
    const char* const shown[] = {"input", "mask field luma", "motion field luma", "echo"};
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    for (const Case& c : cases) {
        ASSERT_EQ(host->SetParameter(fx, "Edge_Smooth", c.edgeSmooth), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", c.renderScale), FF_SUCCESS);
        for (int show = 0; show < 4; ++show) {
            ASSERT_EQ(host->SetParameter(fx, "Show", static_cast<float>(show)), FF_SUCCESS);
            ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
            const auto pixels = output.ReadFloat();
            if (c.stableWidth > 0) {
                EXPECT_EQ(AsProbe(fx)->StableInputWidth(), c.stableWidth) << c.what;
                EXPECT_EQ(AsProbe(fx)->StableInputHeight(), c.stableHeight) << c.what;
            }
            // Away from the edges: at 50% the reduced stabilised copy covers the whole
            // texture, so the last copy texels of the used part blend in unused texels.
            for (int y = 2; y < 24; y += 5) {
                for (int x = 2; x < 34; ++x) {
                    if (x > 12 && x < 28) continue; // the black-white edge, softened at 50%
                    EXPECT_NEAR(At(pixels, 40, x, y).r, x < 20 ? 1.0f : 0.0f, 0.02f)
                        << c.what << ", " << shown[show] << " at " << x << "," << y;
                }
            }
        }
    }
}

// [SECTION] Frame interval

TEST_F(FrameOrchestration, FrameIntervalComesFromHostTimeWithinItsLimits)
{
    ProbeRegistration probe(*host, Probe("fragColor = vec4(1.0);"));
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
    HostFramebuffer output(4, 4);
    // Holds the linked programs in the cache while instances come and go.
    ASSERT_NE(Instantiate(kWideW, kWideH), nullptr);

    // No host time at all: 1/60 on every frame.
    {
        void* fx = Instantiate(kWideW, kWideH);
        ASSERT_NE(fx, nullptr);
        for (int i = 0; i < 3; ++i) {
            Frame(fx, input, output);
            EXPECT_FLOAT_EQ(AsProbe(fx)->FrameDt(), 1.0f / 60.0f);
        }
        Deinstantiate(fx);
    }

    struct Case {
        const char* what;
        double first, second;
        float expected;
    };
    const Case cases[] = {
        {"steady step", 1.0, 1.02, 0.02f},
        {"one second jump", 1.0, 2.0, 1.0f / 15.0f},
        {"tiny step", 1.0, 1.001, 1.0f / 240.0f},
        {"time runs back", 1.0, 0.5, 1.0f / 60.0f},
        {"time stands still", 1.0, 1.0, 1.0f / 60.0f},
    };
    for (const Case& c : cases) {
        void* fx = Instantiate(kWideW, kWideH);
        ASSERT_NE(fx, nullptr);
        host->SetTime(fx, c.first);
        Frame(fx, input, output);
        EXPECT_FLOAT_EQ(AsProbe(fx)->FrameDt(), 1.0f / 60.0f) << c.what << ": first frame measures nothing";
        host->SetTime(fx, c.second);
        Frame(fx, input, output);
        EXPECT_FLOAT_EQ(AsProbe(fx)->FrameDt(), c.expected) << c.what;
        Deinstantiate(fx);
    }

    // New field targets restart the measurement: other rows, or other columns alone.
    struct Resize {
        uint32_t width, height, newWidth, newHeight;
    } const resizes[] = {
        {kWideW, kWideH, kWideW, 2 * kWideH}, // field 480 x 16, then 480 x 32
        {1080, 1920, 269, 480},               // field 270 x 480, then 269 x 480
    };
    for (const Resize& r : resizes) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " to " << r.newWidth << "x" << r.newHeight);
        void* fx = Instantiate(r.width, r.height);
        ASSERT_NE(fx, nullptr);
        host->SetTime(fx, 1.0);
        Frame(fx, input, output);
        host->SetTime(fx, 1.02);
        Frame(fx, input, output);
        ASSERT_FLOAT_EQ(AsProbe(fx)->FrameDt(), 0.02f);
        ASSERT_EQ(host->Resize(fx, r.newWidth, r.newHeight), FF_SUCCESS);
        host->SetTime(fx, 1.04);
        Frame(fx, input, output);
        EXPECT_FLOAT_EQ(AsProbe(fx)->FrameDt(), 1.0f / 60.0f);
        Deinstantiate(fx);
    }
}

// [SECTION] Bar clock

TEST_F(FrameOrchestration, BarClockCountsOnlyDropsOfMoreThanHalfABar)
{
    ProbeRegistration probe(*host, BeatClockProbe());
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    ExpectBeatClockAfterEachPhase(fx,
                                  {
                                      {0.9f, 0.9f},
                                      {0.1f, 1.1f}, // 0.9 -> 0.1 wraps
                                      {0.3f, 1.3f},
                                      {0.0f, 1.0f}, // 0.3 -> 0.0 does not
                                      {0.6f, 1.6f},
                                      {0.05f, 2.05f}, // 0.6 -> 0.05 wraps
                                      {0.5f, 2.5f},
                                      {0.0f, 2.0f}, // a drop of exactly 0.5 does not
                                  });
}

TEST_F(FrameOrchestration, BarClockStartsAgainAfter4096BarsWithItsFractionKept)
{
    ProbeRegistration probe(*host, BeatClockProbe());
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    AsProbe(fx)->SetBarCount(4094); // a long show: over two hours at 120 BPM
    ExpectBeatClockAfterEachPhase(
        fx, {{0.7f, 4094.7f}, {0.1f, 4095.1f}, {0.999f, 4095.999f}, {0.001f, 0.001f}, {0.25f, 0.25f}});
}

// [SECTION] The host's bindings and viewport

TEST_F(FrameOrchestration, HostBindingsAndViewportAreRestoredAfterEveryFrame)
{
    ProbeConfig config = Probe(
        "fragColor = vec4(0.25, 0.5, 0.75, 1.0) + 0.0 * (echoAt(0, fxUV0) + stateAt(fxUV0) + preAt(fxUV0));");
    config.body += "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
                   "vec4 fxState(vec2 uv) { return stateAt(uv) + vec4(0.1); }\n";
    config.historyDepth = 2;
    config.pre = true;
    config.state = true;
    ProbeRegistration probe(*host, config);
    HostTexture input = HostTexture::Rgba8Solid(32, 16, 100, 50, 25, 255);
    HostFramebuffer output(64, 36, true);
    HostFramebuffer other(4, 4);
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", 1.0f), FF_SUCCESS); // stabilisation and reveal run

    for (const float renderScale : {kRenderScaleFull, kRenderScaleHalf}) {
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", renderScale), FF_SUCCESS);
        for (int frame = 0; frame < 2; ++frame) {
            output.Clear(0.0f, 0.0f, 0.0f, 0.0f);
            host->SetTime(fx, 1.0 + 0.2 * frame + renderScale);
            GlBindings after;
            ASSERT_EQ(ProcessWithViewport(*host, fx, input, output, 2, 3, 60, 30, &after, other.framebuffer),
                      FF_SUCCESS);
            EXPECT_EQ(after.drawFramebuffer, static_cast<GLint>(output.framebuffer));
            EXPECT_EQ(after.readFramebuffer, static_cast<GLint>(other.framebuffer));
            EXPECT_EQ(after.viewport[0], 2);
            EXPECT_EQ(after.viewport[1], 3);
            EXPECT_EQ(after.viewport[2], 60);
            EXPECT_EQ(after.viewport[3], 30);

            // The picture lands in the host's viewport and nowhere else.
            const auto pixels = output.ReadFloat();
            for (int y = 0; y < 36; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const bool inside = x >= 2 && x < 62 && y >= 3 && y < 33;
                    ASSERT_NEAR(At(pixels, 64, x, y).a, inside ? 1.0f : 0.0f, 1e-6f)
                        << x << "," << y << " scale option " << renderScale;
                }
            }
        }
    }
}

// [SECTION] GL objects per frame

struct GlNameCounts {
    int textures = 0, framebuffers = 0, buffers = 0, vertexArrays = 0, programs = 0, shaders = 0;
    bool operator==(const GlNameCounts& o) const
    {
        return textures == o.textures && framebuffers == o.framebuffers && buffers == o.buffers &&
            vertexArrays == o.vertexArrays && programs == o.programs && shaders == o.shaders;
    }
};

GlNameCounts CountGlNames()
{
    GlNameCounts c;
    for (GLuint name = 1; name <= 4096; ++name) {
        c.textures += glIsTexture(name) ? 1 : 0;
        c.framebuffers += glIsFramebuffer(name) ? 1 : 0;
        c.buffers += glIsBuffer(name) ? 1 : 0;
        c.vertexArrays += glIsVertexArray(name) ? 1 : 0;
        c.programs += glIsProgram(name) ? 1 : 0;
        c.shaders += glIsShader(name) ? 1 : 0;
    }
    return c;
}

TEST_F(FrameOrchestration, NoGlObjectIsMadePerFrameOnceTheTargetsExist)
{
    ProbeConfig everything = Probe("fragColor = echoAt(1, fxUV0) + stateAt(fxUV0) + preAt(fxUV0);");
    everything.body += "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
                       "vec4 fxState(vec2 uv) { return stateAt(uv) * 0.5 + vec4(0.1); }\n";
    everything.historyDepth = 3;
    everything.pre = true;
    everything.state = true;
    everything.stateIterations = 2;

    struct Case {
        const char* what;
        bool hud; // the module's own effect instead of the probe
        float renderScale;
    };
    const Case cases[] = {
        {"probe with every stage, full size", false, kRenderScaleFull},
        {"probe with every stage, 50%", false, kRenderScaleHalf},
        {"HUD, 50%", true, kRenderScaleHalf},
    };
    HostTexture input = HostTexture::FromStraight(48, 27, [](int x, int y) {
        return Rgba{(x % 7) / 7.0f, (y % 5) / 5.0f, 0.5f, (x + y) % 3 == 0 ? 0.5f : 1.0f};
    });
    HostFramebuffer output(48, 27);
    for (const Case& c : cases) {
        std::unique_ptr<ProbeRegistration> probe;
        if (!c.hud) probe = std::make_unique<ProbeRegistration>(*host, everything);
        void* fx = Instantiate(kWideW, kWideH);
        ASSERT_NE(fx, nullptr) << c.what;
        ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", 1.0f), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", c.renderScale), FF_SUCCESS);
        double t = 1.0;
        for (int i = 0; i < 2; ++i, t += 0.05) {
            host->SetTime(fx, t);
            Frame(fx, input, output);
        }
        const unsigned long long created = ffglex::RenderTarget::CreatedObjectCount();
        const unsigned long long lookups = ffglex::UniformLocationCache::LookupCount();
        const GlNameCounts names = CountGlNames();
        for (int i = 0; i < 4; ++i, t += 0.05) { // echo captures happen in these frames too
            // The studio relief, the reveal and the light relief on and off: the main pass
            // changes programs.
            ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", static_cast<float>(i % 2)), FF_SUCCESS);
            if (c.hud) {
                ASSERT_EQ(host->SetParameter(fx, "Studio_3D", i < 2 ? 0.0f : 0.5f), FF_SUCCESS);
                ASSERT_EQ(host->SetParameter(fx, "Volume_3D", i == 1 || i == 2 ? 0.5f : 0.0f), FF_SUCCESS);
            }
            host->SetTime(fx, t);
            Frame(fx, input, output);
        }
        EXPECT_EQ(ffglex::RenderTarget::CreatedObjectCount(), created) << c.what;
        EXPECT_EQ(ffglex::UniformLocationCache::LookupCount(), lookups) << c.what;
        EXPECT_TRUE(CountGlNames() == names) << c.what;

        // A resize that keeps the aspect ratio keeps the field targets; another one does not.
        ASSERT_EQ(host->Resize(fx, 2 * kWideW, 2 * kWideH), FF_SUCCESS);
        Frame(fx, input, output);
        EXPECT_EQ(ffglex::RenderTarget::CreatedObjectCount(), created) << c.what;
        ASSERT_EQ(host->Resize(fx, kWideW, 3 * kWideH), FF_SUCCESS);
        Frame(fx, input, output);
        EXPECT_GT(ffglex::RenderTarget::CreatedObjectCount(), created) << c.what;
        Deinstantiate(fx);
    }
}

// [SECTION] Failing frames and hooks

TEST_F(FrameOrchestration, AFrameWithoutInputFailsAndTouchesNothing)
{
    ProbeRegistration probe(*host, Probe("fragColor = vec4(1.0);"));
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
    HostFramebuffer output(8, 8, true);
    void* fx = Instantiate(kWideW, kWideH);
    ASSERT_NE(fx, nullptr);

    FFGLTextureStruct good{};
    good.Width = good.HardwareWidth = 8;
    good.Height = good.HardwareHeight = 8;
    good.Handle = input.id;
    FFGLTextureStruct noHandle = good;
    noHandle.Handle = 0;
    FFGLTextureStruct* goodList[1] = {&good};
    FFGLTextureStruct* nullList[1] = {nullptr};
    FFGLTextureStruct* noHandleList[1] = {&noHandle};
    struct Case {
        const char* what;
        uint32_t count;
        FFGLTextureStruct** list;
    };
    const Case cases[] = {
        {"no input texture", 0, goodList},
        {"no list", 1, nullptr},
        {"input 0 missing", 1, nullList},
        {"input 0 without a texture", 1, noHandleList},
    };
    for (const Case& c : cases) {
        output.Clear(0.125f, 0.25f, 0.375f, 0.5f);
        AsProbe(fx)->events.clear();
        ProcessOpenGLStruct process{};
        process.numInputTextures = c.count;
        process.inputTextures = c.list;
        process.HostFBO = output.framebuffer;
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, 8, 8);
        EXPECT_EQ(host->CallPointer(FF_PROCESS_OPENGL, &process, fx), FF_FAIL) << c.what;
        const GlBindings after = CurrentBindings();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(after.drawFramebuffer, static_cast<GLint>(output.framebuffer)) << c.what;
        EXPECT_TRUE(AsProbe(fx)->events.empty()) << c.what << ": a failed frame calls no hook";
        const auto pixels = output.ReadFloat();
        for (int i = 0; i < 64; ++i) {
            const Rgba px = At(pixels, 8, i % 8, i / 8);
            ASSERT_TRUE(px.r == 0.125f && px.g == 0.25f && px.b == 0.375f && px.a == 0.5f) << c.what;
        }
    }
    // The instance still renders afterwards.
    ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    EXPECT_EQ(At(output.ReadFloat(), 8, 3, 3).r, 1.0f);
}

TEST_F(FrameOrchestration, HooksRunOncePerFrameInOrder)
{
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 0, 0, 0, 255);
    HostFramebuffer output(8, 8);
    for (const bool brandKit : {false, true}) {
        ProbeConfig config = Probe("fragColor = vec4(1.0);");
        config.brandKit = brandKit;
        ProbeRegistration probe(*host, config);
        void* fx = Instantiate(kWideW, kWideH);
        ASSERT_NE(fx, nullptr) << "brand kit " << brandKit;
        ProbeEffect* effect = AsProbe(fx);
        const std::vector<std::string> perFrame = brandKit
            ? std::vector<std::string>{"fields", "brand-begin", "main-begin", "main-end", "brand-end"}
            : std::vector<std::string>{"fields", "main-begin", "main-end"};
        for (const float renderScale : {kRenderScaleFull, kRenderScaleHalf}) {
            ASSERT_EQ(host->SetParameter(fx, "Render_Scale", renderScale), FF_SUCCESS);
            for (int frame = 0; frame < 2; ++frame) {
                effect->events.clear();
                Frame(fx, input, output);
                EXPECT_EQ(effect->events, perFrame) << "brand kit " << brandKit;
            }
        }
        if (brandKit) {
            // The program that draws: the effect's own, or its variant for this frame.
            EXPECT_NE(effect->brandProgram, 0u);
            EXPECT_EQ(static_cast<GLint>(effect->brandProgram), effect->brandCurrentProgram);
        }
        Deinstantiate(fx);
    }
}

} // namespace
