// The inertia probe through the frame: the GPU's answer to "can this frame's spring
// displacement move a pixel" is no while a keyed disc stands still and yes while it
// moves, and every instance draws with its own answer. In frames that move, the tiles
// of the output the displacement can reach take the taps and the others do without:
// the picture is the one the whole program draws, also on an output above 4 MP, whose
// main pass reads the once-per-frame low-pass of the taps.
#include "LinkedPluginTest.h"
#include "ProbeEffect.h"
#include "TexturedDisc.h"
#include "fx/pipeline/InertiaTiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace testsupport;
using fx::pipeline::kInertiaTileColumns;
using fx::pipeline::kInertiaTileRows;

namespace {

constexpr int kViewW = 160, kViewH = 90;
constexpr int kInputW = 320, kInputH = 180;

struct View {
    int width, height;
};
constexpr View kView{kViewW, kViewH};
// Above 4,000,000 render pixels: the main pass reads the inertia low-pass, not the taps.
constexpr View kBigView{2720, 1530};
static_assert(kBigView.width * kBigView.height > 4000000);

HostTexture DiscAt(double cx) { return TexturedDiscAt(kInputW, kInputH, cx); }

class InertiaProbe : public LinkedPluginTest {
protected:
    void SetUp() override
    {
        LinkedPluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ProbeConfig config;
        // The input at the inertia's coordinate: the picture shows the displacement.
        config.body = "void main() { fragColor = srcPM(fxUV / maxUV); }\n";
        probe = std::make_unique<ProbeRegistration>(*host, config);
    }
    void TearDown() override
    {
        LinkedPluginTest::TearDown();
        probe.reset();
    }

    // One frame of the disc at cx on an output of the view's size; the picture.
    std::vector<uint8_t> Frame(void* fx, double cx, double t, View view = kView)
    {
        host->SetTime(fx, t);
        HostTexture input = DiscAt(cx);
        HostFramebuffer output(view.width, view.height);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        return output.ReadRgba8();
    }

    // The probe's answer for the instance's last frame: true when some texel can move a
    // pixel. The query's result is read here, by the test; the plugin never reads it.
    static bool Moves(void* fx)
    {
        const GLuint query = AsProbe(fx)->LastInertiaProbe();
        EXPECT_NE(query, 0u) << "the probe did not run";
        GLuint any = 0;
        if (query) glGetQueryObjectuiv(query, GL_QUERY_RESULT, &any);
        return any != 0;
    }

    // The inertia tiles of the instance's last frame, one byte a tile (255: moving);
    // empty when they were not drawn.
    static std::vector<uint8_t> Tiles(void* fx)
    {
        const GLuint tiles = AsProbe(fx)->LastInertiaTiles();
        if (!tiles) return {};
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, tiles);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }

    // The red and green channels of a texture as floats, with its size.
    static std::vector<float> ReadRG(GLuint texture, int& width, int& height)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<float> rg(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, rg.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return rg;
    }

    // The largest of `valueAt(u, v)` over the centres of the output pixels whose tile is
    // left unmarked in `tiles` (columns x rows over the view).
    static double LargestOverUnmarkedPixels(const std::vector<uint8_t>& tiles, int columns, int rows, View view,
                                            const std::function<double(double, double)>& valueAt)
    {
        double largest = 0.0;
        for (int py = 0; py < view.height; ++py) {
            for (int px = 0; px < view.width; ++px) {
                const double u = (px + 0.5) / view.width, v = (py + 0.5) / view.height;
                const int tile = static_cast<int>(v * rows) * columns + static_cast<int>(u * columns);
                if (tiles[static_cast<size_t>(tile)] == 0) largest = std::max(largest, valueAt(u, v));
            }
        }
        return largest;
    }

    // The largest displacement the main wrapper reads (on the CPU) over the output pixels
    // of the tiles left unmarked in `tiles`: the nine-tap average of the displacement, or
    // on a big output the inertia low-pass of this frame, filtered at the pixel.
    static double LargestUnmarkedAverage(void* fx, const std::vector<uint8_t>& tiles, int columns, int rows,
                                         View view = kView)
    {
        const GLuint lowPass = AsProbe(fx)->LastInertiaLowPass();
        int width = 0, height = 0;
        const std::vector<float> d = ReadRG(lowPass ? lowPass : AsProbe(fx)->Displacement(), width, height);
        const auto texel = [&](int x, int y, int c) {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
            return static_cast<double>(
                d[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 2 +
                  static_cast<size_t>(c)]);
        };
        const auto bilinear = [&](double u, double v, int c) {
            const double x = u * width - 0.5, y = v * height - 0.5;
            const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
            const double ax = x - x0, ay = y - y0;
            return (1 - ay) * ((1 - ax) * texel(x0, y0, c) + ax * texel(x0 + 1, y0, c)) +
                ay * ((1 - ax) * texel(x0, y0 + 1, c) + ax * texel(x0 + 1, y0 + 1, c));
        };
        return LargestOverUnmarkedPixels(tiles, columns, rows, view, [&](double u, double v) {
            if (lowPass) return std::hypot(bilinear(u, v, 0), bilinear(u, v, 1));
            double sum[2] = {0.0, 0.0};
            for (int k = 0; k < 9; ++k) {
                const double an = 2.39996 * k, rr = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
                const double ou = std::cos(an) * rr * view.height / view.width, ov = std::sin(an) * rr;
                for (int c = 0; c < 2; ++c) sum[c] += (k == 0 ? 2.0 : 1.0) * bilinear(u + ou, v + ov, c);
            }
            return std::hypot(sum[0] / 10.0, sum[1] / 10.0);
        });
    }

    // The largest displacement texel that some pixel of an unmarked tile reads at all:
    // every texel of the 2 x 2 of each bilinear tap, through the nine taps, or on a big
    // output through the low-pass's taps and then its own 2 x 2 at the pixel. The tiles
    // promise that all of them are within the still bound, not only their average.
    static double LargestUnmarkedRead(void* fx, const std::vector<uint8_t>& tiles, int columns, int rows, View view)
    {
        int width = 0, height = 0;
        const std::vector<float> d = ReadRG(AsProbe(fx)->Displacement(), width, height);
        const auto length = [&](int x, int y) {
            const size_t i = (static_cast<size_t>(std::clamp(y, 0, height - 1)) * static_cast<size_t>(width) +
                              static_cast<size_t>(std::clamp(x, 0, width - 1))) *
                2;
            return std::hypot(static_cast<double>(d[i]), static_cast<double>(d[i + 1]));
        };
        // The largest texel under the 2 x 2 of a bilinear read at (u, v).
        const auto largestAt = [&](double u, double v, const std::function<double(int, int)>& texel) {
            const int x0 = static_cast<int>(std::floor(u * width - 0.5)),
                      y0 = static_cast<int>(std::floor(v * height - 0.5));
            return std::max({texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1)});
        };
        // The largest texel the nine taps from (u, v) read; `clampTaps` as the low-pass's.
        const auto largestOfTaps = [&](double u, double v, double aspectYX, bool clampTaps) {
            double largest = 0.0;
            for (int k = 0; k < 9; ++k) {
                const double an = 2.39996 * k, rr = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
                double tu = u + std::cos(an) * rr * aspectYX, tv = v + std::sin(an) * rr;
                if (clampTaps) {
                    tu = std::clamp(tu, 0.0, 1.0);
                    tv = std::clamp(tv, 0.0, 1.0);
                }
                largest = std::max(largest, largestAt(tu, tv, length));
            }
            return largest;
        };
        const double aspectYX = static_cast<double>(view.height) / view.width;
        const bool lowPass = AsProbe(fx)->LastInertiaLowPass() != 0;
        // With the low-pass: per low-pass texel (the field's size), the largest it read.
        std::vector<double> lowPassRead;
        if (lowPass) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    lowPassRead.push_back(largestOfTaps((x + 0.5) / width, (y + 0.5) / height, aspectYX, true));
        }
        const auto lowPassTexel = [&](int x, int y) {
            return lowPassRead[static_cast<size_t>(std::clamp(y, 0, height - 1)) * static_cast<size_t>(width) +
                               static_cast<size_t>(std::clamp(x, 0, width - 1))];
        };
        return LargestOverUnmarkedPixels(tiles, columns, rows, view, [&](double u, double v) {
            return lowPass ? largestAt(u, v, lowPassTexel) : largestOfTaps(u, v, aspectYX, false);
        });
    }

    // The disc's path: still for 6 frames, then moving right for 18.
    static double PathAt(int frame) { return 0.3 + (frame < 6 ? 0.0 : 0.004 * (frame - 5)); }

    std::unique_ptr<ProbeRegistration> probe;
};

TEST_F(InertiaProbe, StillBodyLeavesTheTapsOutAMovingOneTakesThem)
{
    void* fx = Instantiate(kViewW, kViewH);
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(AsProbe(fx)->HasGenericInertia());
    int movingFrames = 0;
    for (int frame = 0; frame < 24; ++frame) {
        Frame(fx, PathAt(frame), 1.0 + frame / 60.0);
        const bool moves = Moves(fx);
        if (frame < 6) {
            EXPECT_FALSE(moves) << "frame " << frame << ": the disc stands still";
        }
        movingFrames += moves ? 1 : 0;
    }
    EXPECT_GE(movingFrames, 12) << "the moving disc displaces its picture";
    Deinstantiate(fx);
}

// The answer picks the right draw: while the disc moves the picture shows the
// displacement (it differs from the same frame at Inertia 0); while it stands still the
// two are the same.
TEST_F(InertiaProbe, MovingFramesDrawTheDisplacement)
{
    void* withInertia = Instantiate(kViewW, kViewH);
    void* without = Instantiate(kViewW, kViewH);
    ASSERT_NE(withInertia, nullptr);
    ASSERT_NE(without, nullptr);
    ASSERT_EQ(host->SetParameter(without, "Inertia", 0.0f), FF_SUCCESS);
    int displacedFrames = 0;
    for (int frame = 0; frame < 24; ++frame) {
        const double t = 1.0 + frame / 60.0;
        const std::vector<uint8_t> shown = Frame(withInertia, PathAt(frame), t);
        const bool moves = Moves(withInertia);
        const std::vector<uint8_t> plain = Frame(without, PathAt(frame), t);
        if (!moves) {
            EXPECT_EQ(shown, plain) << "frame " << frame;
        }
        displacedFrames += (moves && shown != plain) ? 1 : 0;
    }
    EXPECT_GE(displacedFrames, 8);
    Deinstantiate(without);
    Deinstantiate(withInertia);
}

// Two instances in one context, one moving and one standing still, frames interleaved:
// the moving one draws exactly what it draws alone, frame by frame.
TEST_F(InertiaProbe, EachInstanceDrawsWithItsOwnAnswer)
{
    std::vector<std::vector<uint8_t>> alone;
    {
        void* fx = Instantiate(kViewW, kViewH);
        ASSERT_NE(fx, nullptr);
        for (int frame = 0; frame < 24; ++frame) alone.push_back(Frame(fx, PathAt(frame), 1.0 + frame / 60.0));
        Deinstantiate(fx);
    }

    void* moving = Instantiate(kViewW, kViewH);
    void* still = Instantiate(kViewW, kViewH);
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(still, nullptr);
    bool displaced = false;
    for (int frame = 0; frame < 24; ++frame) {
        const std::vector<uint8_t> picture = Frame(moving, PathAt(frame), 1.0 + frame / 60.0);
        Frame(still, 0.6, 1.0 + frame / 60.0);
        EXPECT_FALSE(Moves(still)) << "frame " << frame;
        EXPECT_EQ(picture, alone[static_cast<size_t>(frame)]) << "frame " << frame;
        displaced = displaced || Moves(moving);
    }
    EXPECT_TRUE(displaced);
    Deinstantiate(still);
    Deinstantiate(moving);
}

// The tiled draw against the whole one: an instance whose tile programs failed draws
// every moving frame with the taps over the whole output. Frame by frame the two
// pictures agree within the rounding of the tiles' own corners, while only part of the
// output is marked: the disc moves in the left half, the right edge stays still. The
// same on an output above 4 MP, whose main pass reads the low-pass of the taps (one field
// texel further); there over the fewest frames that move, as llvmpipe is slow at that size.
TEST_F(InertiaProbe, TiledFramesDrawWhatTheWholeProgramDraws)
{
    const struct Case {
        View view;
        int frames;
        int tiledFrames; // at least this many frames with part of the tiles marked
    } cases[] = {
        {kView, 24, 12},
        {kBigView, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.width << " x " << c.view.height);
        const bool big = c.view.width * c.view.height > 4000000;
        void* tiled = Instantiate(static_cast<uint32_t>(c.view.width), static_cast<uint32_t>(c.view.height));
        CurrentProbeConfig().inertiaTilesFail = true;
        void* whole = Instantiate(static_cast<uint32_t>(c.view.width), static_cast<uint32_t>(c.view.height));
        CurrentProbeConfig().inertiaTilesFail = false;
        ASSERT_NE(tiled, nullptr);
        ASSERT_NE(whole, nullptr);
        int tiledFrames = 0;
        for (int frame = 0; frame < c.frames; ++frame) {
            const double t = 1.0 + frame / 60.0;
            const std::vector<uint8_t> shown = Frame(tiled, PathAt(frame), t, c.view);
            const bool moves = Moves(tiled);
            const std::vector<uint8_t> tiles = Tiles(tiled);
            EXPECT_EQ(AsProbe(tiled)->LastInertiaLowPass() != 0, big) << "frame " << frame;
            const bool measure = moves && !tiles.empty();
            const double unmarked = measure
                ? LargestUnmarkedAverage(tiled, tiles, kInertiaTileColumns, kInertiaTileRows, c.view)
                : 0.0;
            const double unmarkedRead = measure
                ? LargestUnmarkedRead(tiled, tiles, kInertiaTileColumns, kInertiaTileRows, c.view)
                : 0.0;
            const std::vector<uint8_t> reference = Frame(whole, PathAt(frame), t, c.view);
            EXPECT_EQ(AsProbe(whole)->LastInertiaTiles(), 0u) << "frame " << frame;
            ASSERT_EQ(shown.size(), reference.size());
            int worst = 0;
            for (size_t i = 0; i < shown.size(); ++i) worst = std::max(worst, std::abs(shown[i] - reference[i]));
            EXPECT_LE(worst, 1) << "frame " << frame;
            if (!moves) continue;
            ASSERT_FALSE(tiles.empty()) << "frame " << frame << " moves but drew no tiles";
            const size_t marked = static_cast<size_t>(std::count(tiles.begin(), tiles.end(), uint8_t{255}));
            EXPECT_GT(marked, 0u) << "frame " << frame;
            EXPECT_LT(marked, tiles.size() * 3 / 4) << "frame " << frame;
            tiledFrames += marked > 0 && marked < tiles.size() ? 1 : 0;
            // No pixel of an unmarked tile can move: what it reads stays within the still
            // bound (0.0014, below the wrapper's 0.0015), and so does every texel it reads.
            EXPECT_LE(unmarked, 0.00145) << "frame " << frame;
            EXPECT_LE(unmarkedRead, 0.00145) << "frame " << frame;
        }
        EXPECT_GE(tiledFrames, c.tiledFrames);
        Deinstantiate(whole);
        Deinstantiate(tiled);
    }
}

} // namespace
