// The debris layer in the frame, through plugMain: a probe effect that shows its input
// (two keyed discs, one still, one moving) with the layer on. Where pieces are born and
// what they carry, "None" and a Debris of 0.001 leaving everything as it was, size
// changes keeping the pieces, the failure rules, teardown, and no GL object per frame.
#include "HostViewport.h"
#include "LinkedPluginTest.h"
#include "ExpectSameObjects.h"
#include "PieceState.h"
#include "Pixels.h"
#include "ProbeEffect.h"
#include "SyntheticClip.h"
#include "ffgl/RenderTarget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace testsupport;
using testsupport::CountLive;
using testsupport::Piece;
using testsupport::ReadPieces;

namespace {

constexpr int kW = 320, kH = 180;
constexpr float kAspect = static_cast<float>(kW) / kH;
constexpr float kRadius = 0.2f;  // discs, in frame heights
constexpr float kStillX = 0.25f; // the still disc's centre, texture coordinate
constexpr float kMaterialNone = 0.0f, kFragment = 2.0f, kSparks = 9.0f;

// The moving disc's centre in frame n (it starts moving at frame `startMoving`).
float MovingX(int n, int startMoving) { return 0.6f + 0.01f * static_cast<float>(std::max(0, n - startMoving)); }

// Two discs with a soft keyed edge, coloured by position, on a clear background.
HostTexture Discs(float movingX)
{
    return HostTexture::FromStraight(kW, kH, [=](int x, int y) {
        const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
        float a = 0.0f;
        for (float cx : {kStillX, movingX}) {
            const float d = std::hypot((u - cx) * kAspect, v - 0.5f);
            a = std::max(a, std::clamp((kRadius - d) * kH / 4.0f + 0.5f, 0.0f, 1.0f));
        }
        return Rgba{u, v, 0.6f, a};
    });
}

ProbeConfig ShowsItsInput()
{
    ProbeConfig config;
    // Mentions bodyVel, so the picture is not moved by the generic inertia.
    config.body = "void main() { vec2 p = fxUV0 / maxUV; fragColor = srcPM(p) + 0.0 * vec4(bodyVel(p), 0.0, 0.0); }\n";
    return config;
}

const fx::debris::DebrisLayer& Layer(void* fx)
{
    return dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(fx))->Debris();
}

// Premultiplied RGBA8 picture read back, sampled like a GL linear texture at (u, v).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    std::array<float, 4> Sample(float u, float v) const
    {
        const float x = std::clamp(u * width - 0.5f, 0.0f, width - 1.0f);
        const float y = std::clamp(v * height - 0.5f, 0.0f, height - 1.0f);
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
        const float fx = x - x0, fy = y - y0;
        std::array<float, 4> out{};
        for (int c = 0; c < 4; ++c) {
            const auto at = [&](int xx, int yy) {
                return bytes[(static_cast<size_t>(yy) * width + xx) * 4 + c] / 255.0f;
            };
            out[c] = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        }
        return out;
    }
};

Picture ReadRgba8(GLuint texture, int width, int height)
{
    Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return p;
}

class DebrisFrame : public LinkedPluginTest {
protected:
    // An instance of the probe with `material` and Debris `amount`. Its stored viewport
    // is half as high as the output: the analysis fields (480 x 135) cover the picture
    // all the same and cost half as much.
    void* Make(float material, float amount = 1.0f)
    {
        void* fx = Instantiate(kW, kH / 2);
        EXPECT_NE(fx, nullptr);
        if (!fx) return nullptr;
        EXPECT_EQ(host->SetParameter(fx, "Material", material), FF_SUCCESS);
        EXPECT_EQ(host->SetParameter(fx, "Debris", amount), FF_SUCCESS);
        return fx;
    }

    // Frame n of the scene (60 frames a second) on every instance, each into its output.
    void Frame(int n, int startMoving, std::initializer_list<std::pair<void*, HostFramebuffer*>> runs)
    {
        HostTexture input = Discs(MovingX(n, startMoving));
        for (const auto& [fx, out] : runs) {
            host->SetTime(fx, n / 60.0);
            ASSERT_EQ(host->Process(fx, input, *out), FF_SUCCESS) << "frame " << n;
        }
    }
};

// [SECTION] Birth

TEST_F(DebrisFrame, PiecesAreBornOnlyOnTheMovingOutlineCarryingThePictureOfTheirBirthPoint)
{
    ProbeRegistration probe(*host, ShowsItsInput());
    void* fx = Make(kFragment);
    void* plain = Make(kMaterialNone);
    ASSERT_TRUE(fx && plain);
    HostFramebuffer out(kW, kH), plainOut(kW, kH);

    // Standing still: prepared, and nothing breaks off.
    for (int n = 1; n <= 8; ++n) {
        Frame(n, 1000, {{fx, &out}, {plain, &plainOut}});
        ASSERT_TRUE(Layer(fx).Targets().Exist());
        ASSERT_EQ(CountLive(ReadPieces(Layer(fx))), 0) << "frame " << n;
    }
    const auto atlas = testsupport::ReadTextureFloats(Layer(fx).Targets().Read().atlas.Texture(), 384, 256);
    EXPECT_EQ(*std::max_element(atlas.begin(), atlas.end()), 0.0f) << "the atlas starts clear";

    // Moving: pieces break off the moving disc's outline and show at once.
    int born = 0, shown = 0;
    for (int n = 9; n <= 28; ++n) {
        Frame(n, 8, {{fx, &out}, {plain, &plainOut}});
        const float movingX = MovingX(n, 8);
        const Picture capture = ReadRgba8(Layer(fx).CaptureTarget()->Texture(), kW, kH);
        const auto cells = testsupport::ReadTextureFloats(Layer(fx).Targets().Read().atlas.Texture(), 384, 256);
        const auto pixels = out.ReadFloat(), plainPixels = plainOut.ReadFloat();
        const auto pieces = ReadPieces(Layer(fx));
        for (int i = 0; i < fx::debris::kPieceCount; ++i) {
            const Piece& p = pieces[i];
            if (p.spawned < 0.5f) continue;
            ++born;
            const float d = std::hypot((p.posX - movingX) * kAspect, p.posY - 0.5f);
            EXPECT_NEAR(d, kRadius, 0.1f) << "frame " << n << " piece " << i << " off the moving outline";
            // The cell's centre texel shows the picture at the birth point.
            const float loc = 1.0f / 32.0f; // the centre texel's cell-local coordinate
            const auto want = capture.Sample(p.posX + loc * p.size / kAspect, p.posY + loc * p.size);
            const int cx = (i % 12) * 32 + 16, cy = (i / 12) * 32 + 16;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(cells[(static_cast<size_t>(cy) * 384 + cx) * 4 + c], want[c], 3.0f / 255.0f)
                    << "frame " << n << " piece " << i << " channel " << c;
            // Drawn in the frame of its birth: the output differs from the plain one there.
            const int px = std::clamp(static_cast<int>(p.posX * kW), 1, kW - 2);
            const int py = std::clamp(static_cast<int>(p.posY * kH), 1, kH - 2);
            bool differs = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Rgba a = At(pixels, kW, px + dx, py + dy), b = At(plainPixels, kW, px + dx, py + dy);
                    differs = differs || std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.01f;
                }
            shown += differs ? 1 : 0;
        }
    }
    EXPECT_GT(born, 10);
    EXPECT_GT(shown, born / 2) << "newborn pieces show in their first frame";
}

TEST_F(DebrisFrame, TurnedUpMidShowPiecesComeAfterTheMotionHistorysTwoFramesOfWarmUp)
{
    // The motion history runs only in frames that read it: with Debris at 0 it rests,
    // and when Debris is turned up it starts afresh, ignoring its history for two runs
    // (a fresh history has no previous picture to compare with). Pieces break off only
    // where the history shows recent motion, so they come in the third frame (at 60
    // frames a second, 33 ms after an instance that had the layer on all along, which
    // sheds at once): well below what a fader move takes, and it saves the history's
    // pass in every frame in which Debris is 0.
    ProbeRegistration probe(*host, ShowsItsInput());
    void* fx = Make(kFragment, 0.0f);
    void* warm = Make(kFragment, 1.0f);
    ASSERT_TRUE(fx && warm);
    HostFramebuffer out(kW, kH), warmOut(kW, kH);
    for (int n = 1; n <= 20; ++n) Frame(n, 0, {{fx, &out}, {warm, &warmOut}});
    EXPECT_EQ(Layer(fx).FrameCounter(), 0) << "the layer rests while Debris is 0";
    ASSERT_EQ(host->SetParameter(fx, "Debris", 1.0f), FF_SUCCESS);
    int first = 0;
    for (int n = 21; n <= 30 && first == 0; ++n) {
        Frame(n, 0, {{fx, &out}, {warm, &warmOut}});
        EXPECT_GT(CountLive(ReadPieces(Layer(warm))), 0) << "frame " << n << ": the warm instance sheds";
        if (CountLive(ReadPieces(Layer(fx))) > 0) first = n;
    }
    EXPECT_GE(first, 21) << "no pieces within ten frames";
    EXPECT_LE(first, 23) << "pieces later than the history's two frames of warm-up";
}

// [SECTION] Frames without the layer

TEST_F(DebrisFrame, NoneOrNoDebrisRendersThePlainFrameAndLeavesThePiecesAsTheyWere)
{
    ProbeRegistration probe(*host, ShowsItsInput());
    void* fx = Make(kFragment);
    void* plain = Make(kMaterialNone, 1.0f);
    ASSERT_TRUE(fx && plain);
    HostFramebuffer out(kW, kH, true), plainOut(kW, kH, true);
    int n = 1;
    for (; n <= 20; ++n) Frame(n, 4, {{fx, &out}, {plain, &plainOut}});
    const auto before = ReadPieces(Layer(fx));
    ASSERT_GT(CountLive(before), 5);
    const int counter = Layer(fx).FrameCounter();
    const float clock = Layer(fx).Clock();
    const auto atlasBefore = testsupport::ReadTextureFloats(Layer(fx).Targets().Read().atlas.Texture(), 384, 256);

    struct Off {
        const char* what;
        float material, amount;
    } offs[] = {{"None with Debris 1", kMaterialNone, 1.0f}, {"Fragment with Debris 0.001", kFragment, 0.001f}};
    for (const Off& off : offs) {
        ASSERT_EQ(host->SetParameter(fx, "Material", off.material), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Debris", off.amount), FF_SUCCESS);
        for (int k = 0; k < 3; ++k, ++n) {
            Frame(n, 4, {{fx, &out}, {plain, &plainOut}});
            EXPECT_EQ(out.ReadFloat(), plainOut.ReadFloat()) << off.what << ": exactly the frame without debris";
        }
        const auto after = ReadPieces(Layer(fx));
        for (int i = 0; i < fx::debris::kPieceCount; ++i)
            EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof(Piece)), 0) << off.what << " piece " << i;
        EXPECT_EQ(testsupport::ReadTextureFloats(Layer(fx).Targets().Read().atlas.Texture(), 384, 256), atlasBefore);
        EXPECT_EQ(Layer(fx).FrameCounter(), counter) << off.what;
        EXPECT_EQ(Layer(fx).Clock(), clock) << off.what;
    }

    // Back on: the survivors carry on from where they stopped, one frame older.
    ASSERT_EQ(host->SetParameter(fx, "Material", kFragment), FF_SUCCESS);
    ASSERT_EQ(host->SetParameter(fx, "Debris", 1.0f), FF_SUCCESS);
    Frame(n, 4, {{fx, &out}, {plain, &plainOut}});
    EXPECT_EQ(Layer(fx).FrameCounter(), counter + 1);
    const auto resumed = ReadPieces(Layer(fx));
    int carried = 0;
    for (int i = 0; i < fx::debris::kPieceCount; ++i) {
        if (before[i].life <= 0.0f || resumed[i].life <= 0.0f || resumed[i].spawned > 0.5f) continue;
        ++carried;
        EXPECT_NEAR(resumed[i].life, before[i].life - (1.0f / 60.0f) / (1.8f * before[i].lifeS), 1e-5f)
            << "piece " << i;
        EXPECT_EQ(resumed[i].sd, before[i].sd) << "piece " << i;
    }
    EXPECT_GT(carried, 0);
}

TEST_F(DebrisFrame, ChangingTheRenderScaleOrTheViewportKeepsThePieces)
{
    ProbeRegistration probe(*host, ShowsItsInput());
    void* fx = Make(kFragment);
    ASSERT_TRUE(fx);
    HostFramebuffer out(kW, kH);
    int n = 1;
    for (; n <= 20; ++n) Frame(n, 4, {{fx, &out}});
    struct Change {
        const char* what;
        float renderScale; // option index
        int viewportW, viewportH;
        int captureW, captureH;
    } changes[] = {
        {"Render_Scale 50%", 3.0f, kW, kH, kW / 2, kH / 2},
        {"Render_Scale Full, a smaller viewport", 1.0f, 240, 135, 240, 135},
    };
    for (const Change& c : changes) {
        const auto before = ReadPieces(Layer(fx));
        ASSERT_GT(CountLive(before), 0) << c.what;
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", c.renderScale), FF_SUCCESS);
        host->SetTime(fx, n++ / 60.0);
        GlBindings after;
        ASSERT_EQ(ProcessWithViewport(*host, fx, Discs(MovingX(n, 4)), out, 0, 0, c.viewportW, c.viewportH, &after),
                  FF_SUCCESS);
        EXPECT_EQ(after.viewport[2], c.viewportW) << "the host's viewport is left as found";
        EXPECT_EQ(after.drawFramebuffer, static_cast<GLint>(out.framebuffer));
        EXPECT_EQ(Layer(fx).CaptureWidth(), c.captureW) << c.what;
        EXPECT_EQ(Layer(fx).CaptureHeight(), c.captureH) << c.what;
        const auto kept = ReadPieces(Layer(fx));
        int carried = 0;
        for (int i = 0; i < fx::debris::kPieceCount; ++i)
            carried += before[i].life > 0.0f && kept[i].life > 0.0f && kept[i].sd == before[i].sd ? 1 : 0;
        EXPECT_GT(carried, 0) << c.what << ": the live pieces go on";
    }
}

// [SECTION] Failure rules and resources

// Each of the layer's programs in turn fails to compile, when the layer first needs it:
// at its first frame, or for the render program of a shape, when the material changes
// to that shape after frames with the layer on.
TEST_F(DebrisFrame, AProgramThatDoesNotCompileDisablesTheLayerUntilTeardownWithoutRetrying)
{
    using Edit = std::function<void(fx::debris::DebrisSources&)>;
    const std::string broken = "#version 410 core\nthis is not a shader\n";
    // Render text that compiles for every shape but `shape`.
    const auto brokenFor = [](int shape) {
        return "#if FX_DEBRIS_SHAPE == " + std::to_string(shape) + "\n#error broken\n#endif\n";
    };
    struct Case {
        const char* label; // the program's name in the compile log
        Edit edit;
        float failingMaterial;
    };
    const Case cases[] = {
        {"debris simulation", [&](fx::debris::DebrisSources& s) { s.simulation = broken; }, kFragment},
        {"debris atlas", [&](fx::debris::DebrisSources& s) { s.atlas = broken; }, kFragment},
        {"debris look", [&](fx::debris::DebrisSources& s) { s.look = broken; }, kFragment},
        {"debris reach", [&](fx::debris::DebrisSources& s) { s.reach = broken; }, kFragment},
        {"debris backdrop", [&](fx::debris::DebrisSources& s) { s.backdrop = broken; }, kFragment},
        {"debris render", [&](fx::debris::DebrisSources& s) { s.render = brokenFor(0) + s.render; }, kFragment},
        {"debris render", [&](fx::debris::DebrisSources& s) { s.render = brokenFor(6) + s.render; }, kSparks},
    };
    const auto countMessages = [](const std::string& log, const std::string& label) {
        size_t count = 0;
        const std::string tag = "[" + label + "]";
        for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) ++count;
        return count;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", material " + std::to_string(c.failingMaterial));
        ProbeConfig config = ShowsItsInput();
        config.editDebrisSources = c.edit;
        ProbeRegistration probe(*host, config);
        void* fx = Make(kFragment);
        void* plain = Make(kMaterialNone);
        ASSERT_TRUE(fx && plain);
        HostFramebuffer out(kW, kH, true), plainOut(kW, kH, true);
        int n = 1;
        if (c.failingMaterial != kFragment) {
            for (; n <= 2; ++n) Frame(n, 1, {{fx, &out}, {plain, &plainOut}});
            ASSERT_TRUE(Layer(fx).Targets().Exist()) << "the layer ran before the material changed";
            ASSERT_EQ(host->SetParameter(fx, "Material", c.failingMaterial), FF_SUCCESS);
        }
        const int counter = Layer(fx).FrameCounter();
        const float clock = Layer(fx).Clock();

        testing::internal::CaptureStderr();
        for (int k = 0; k < 4; ++k, ++n) {
            // Back to a material whose programs compiled: the layer stays off all the same.
            if (k == 2) {
                ASSERT_EQ(host->SetParameter(fx, "Material", kFragment), FF_SUCCESS);
            }
            Frame(n, 1, {{fx, &out}, {plain, &plainOut}});
            EXPECT_EQ(out.ReadFloat(), plainOut.ReadFloat()) << "frame " << n << " is the frame without debris";
        }
        EXPECT_EQ(countMessages(testing::internal::GetCapturedStderr(), c.label), 1u) << "compiled once, not retried";
        EXPECT_TRUE(Layer(fx).ProgramsFailed());
        EXPECT_FALSE(Layer(fx).Targets().Exist());
        EXPECT_EQ(Layer(fx).CaptureTarget(), nullptr);
        EXPECT_EQ(Layer(fx).FrameCounter(), counter);
        EXPECT_EQ(Layer(fx).Clock(), clock);

        // Teardown forgets the failure: the next context tries once more.
        ASSERT_EQ(AsProbe(fx)->DeInitGL(), FF_SUCCESS);
        EXPECT_FALSE(Layer(fx).ProgramsFailed());
        const FFGLViewportStruct viewport{0, 0, kW, kH};
        ASSERT_EQ(AsProbe(fx)->InitGL(&viewport), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Material", c.failingMaterial), FF_SUCCESS);
        testing::internal::CaptureStderr();
        Frame(n, 1, {{fx, &out}});
        EXPECT_EQ(countMessages(testing::internal::GetCapturedStderr(), c.label), 1u);
        EXPECT_TRUE(Layer(fx).ProgramsFailed());
        Deinstantiate(fx);
        Deinstantiate(plain);
    }
}

TEST_F(DebrisFrame, NoGlObjectPerFrameAndTeardownReleasesEverythingAndStartsWithNoPieces)
{
    const testsupport::LiveObjects empty = testsupport::LiveObjects::Scan();
    {
        ProbeRegistration probe(*host, ShowsItsInput());
        void* fx = Make(kFragment);
        ASSERT_TRUE(fx);
        HostFramebuffer out(kW, kH);
        int n = 1;
        for (; n <= 18; ++n) Frame(n, 4, {{fx, &out}});
        ASSERT_GT(CountLive(ReadPieces(Layer(fx))), 0);
        const unsigned long long created = ffglex::RenderTarget::CreatedObjectCount();
        const testsupport::LiveObjects live = testsupport::LiveObjects::Scan();
        for (int k = 0; k < 4; ++k, ++n) Frame(n, 4, {{fx, &out}});
        EXPECT_EQ(ffglex::RenderTarget::CreatedObjectCount(), created);
        testsupport::ExpectSameObjects(live, testsupport::LiveObjects::Scan());

        // A new context (teardown and initialisation of the same instance) starts with
        // no pieces; the frame counter goes on.
        const int counter = Layer(fx).FrameCounter();
        const FFGLViewportStruct viewport{0, 0, kW, kH};
        ASSERT_EQ(AsProbe(fx)->DeInitGL(), FF_SUCCESS);
        EXPECT_FALSE(Layer(fx).Targets().Exist());
        ASSERT_EQ(AsProbe(fx)->InitGL(&viewport), FF_SUCCESS);
        HostTexture still = Discs(0.6f);
        host->SetTime(fx, n / 60.0);
        ASSERT_EQ(host->Process(fx, still, out), FF_SUCCESS);
        EXPECT_EQ(CountLive(ReadPieces(Layer(fx))), 0);
        EXPECT_EQ(Layer(fx).FrameCounter(), counter + 1);
        Deinstantiate(fx);
    }
    testsupport::ExpectSameObjects(empty, testsupport::LiveObjects::Scan());
}

TEST_F(DebrisFrame, TheHudShedsPiecesOverTheMovingClip)
{
    // The module's own effect (no probe), with the figure keyed ("Person").
    void* fx = Make(kFragment);
    ASSERT_TRUE(fx);
    ASSERT_EQ(host->SetParameter(fx, "Scope", 1.0f), FF_SUCCESS);
    testsupport::SyntheticClip clip;
    clip.width = kW;
    clip.height = kH;
    HostFramebuffer out(kW, kH, true);
    int most = 0;
    for (int n = 0; n < 20; ++n) {
        HostTexture input = HostTexture::Rgba8(kW, kH, clip.Frame(n).data());
        host->SetTime(fx, n / 30.0);
        ASSERT_EQ(host->Process(fx, input, out), FF_SUCCESS);
        most = std::max(most, CountLive(ReadPieces(Layer(fx))));
    }
    EXPECT_GT(most, 10);
    for (float v : out.ReadFloat()) ASSERT_TRUE(std::isfinite(v));
}

} // namespace
