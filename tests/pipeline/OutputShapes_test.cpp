// Output shapes of every aspect, from an LED column to an LED strip: every frame renders,
// the analysis field never has more texels than a 16:9 output's, its analysis step
// spans the same picture distance across and up, where the budget stretches the field's
// texels the mask, the motion and the body physics still line up with the picture, and
// an output narrower than 16 pixels is drawn at its own size, with the debris layer too.
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kFieldTexelBudget = 480 * 270; // a 16:9 output's field

class OutputShapes : public LinkedPluginTest {
protected:
    // Column x of a float read-back, one value per row.
    static std::vector<Rgba> Column(const std::vector<float>& pixels, int width, int height, int x)
    {
        std::vector<Rgba> column;
        for (int y = 0; y < height; ++y) column.push_back(At(pixels, width, x, y));
        return column;
    }
};

struct Shape {
    uint32_t width, height;
};

TEST_F(OutputShapes, EveryShapeRendersEveryFrame)
{
    // At 480 columns of square texels the first five would ask for 7.9 million, 16380,
    // 16410, 144000 and 8100 field rows; the driver holds 16384 at most here.
    const Shape shapes[] = {{1, 16384}, {16, 546}, {16, 547}, {1, 300},    {64, 1080},
                            {16384, 1}, {300, 1},  {4, 2000}, {3840, 160}, {1080, 1920}};
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
        void* fx = Instantiate(shape.width, shape.height);
        ASSERT_NE(fx, nullptr);
        HostFramebuffer output(static_cast<int>(shape.width), static_cast<int>(shape.height));
        for (int frame = 0; frame < 2; ++frame) {
            output.Clear(0.2f, 0.4f, 0.6f, 0.8f);
            ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS) << "frame " << frame;
            const std::vector<uint8_t> pixels = output.ReadRgba8();
            EXPECT_EQ(pixels[3], 255) << "the opaque input drawn";
            EXPECT_EQ(pixels[pixels.size() - 1], 255) << "the opaque input drawn";
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        Deinstantiate(fx);
    }
}

TEST_F(OutputShapes, FieldStaysWithinTheTexelBudget)
{
    // The probe shows the mask field's size and the analysis step it is given.
    ProbeConfig config;
    config.body = "// no generic inertia\n"
                  "void main() { fragColor = vec4(vec2(textureSize(maskField, 0)), 1.0 / fieldTexel); }\n";
    ProbeRegistration probe(*host, config);
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 200, 100, 50, 255);
    HostFramebuffer output(4, 4, true);

    // 1 / fieldTexel is the field's size where its texels are square; where the budget
    // stops the rows of 16 columns, the step up stays as long as a column is wide.
    struct Case {
        Shape shape;
        float columns, rows;
        float stepsAcross, stepsUp; // 1 / fieldTexel
    } const cases[] = {
        {{1920, 1080}, 480, 270, 480, 270},
        {{1080, 1920}, 270, 480, 270, 480},
        {{3840, 160}, 480, 20, 480, 20},
        {{480, 16}, 480, 16, 480, 16},
        {{100, 1}, 480, 16, 480, 16},
        {{16384, 1}, 480, 16, 480, 16},
        {{180, 640}, 190, 676, 190, 676},
        {{64, 1080}, 87, 1468, 87, 1468},
        {{16, 547}, 61, 2085, 61, 2085},
        {{1, 300}, 20, 6000, 20, 6000},
        {{4, 2000}, 16, 8000, 16, 8000},
        {{1, 16384}, 16, 8100, 16, 262144},
        // 130 columns would round to 997 rows, 10 texels over the budget: one column less.
        {{3, 23}, 129, 989, 129, 989},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape.width << " x " << c.shape.height);
        void* fx = Instantiate(c.shape.width, c.shape.height);
        ASSERT_NE(fx, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, 4, 4);
        ASSERT_EQ(host->ProcessBound(fx, TextureRecord(input), output.framebuffer), FF_SUCCESS);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const Rgba seen = At(output.ReadFloat(), 4, 1, 1);
        EXPECT_EQ(seen.r, c.columns);
        EXPECT_EQ(seen.g, c.rows);
        EXPECT_LE(seen.r * seen.g, static_cast<float>(kFieldTexelBudget));
        EXPECT_GE(std::min(seen.r, seen.g), 16.0f);
        EXPECT_NEAR(seen.b / c.stepsAcross, 1.0f, 1e-4f);
        EXPECT_NEAR(seen.a / c.stepsUp, 1.0f, 1e-4f);
        Deinstantiate(fx);
    }
}

TEST_F(OutputShapes, WideMaskSpreadsAlikeAcrossAndUp)
{
    // The mask field sampled k analysis steps from the edge of an opaque half of the
    // picture: output row 0 across x = 0.5, output row 1 up through y = 0.5, the same
    // number of output pixels apart in both (`aspect` is the stored viewport's width over
    // its height). Samples that would leave the picture are marked -1.
    constexpr int kSteps = 40;
    const auto probeFor = [](const Shape& shape) {
        ProbeConfig config;
        config.body = "// no generic inertia\n"
                      "void main() {\n"
                      "    float s = (floor(gl_FragCoord.x) - " +
            std::to_string(kSteps) + ".0) * fieldTexel.x;\n" +
            "    float aspect = " + std::to_string(static_cast<double>(shape.width) / shape.height) + ";\n" +
            "    vec2 p = gl_FragCoord.y < 1.0 ? vec2(0.5 + s, 0.5) : vec2(0.5, 0.5 + s * aspect);\n"
            "    fragColor = max(abs(p.x - 0.5), abs(p.y - 0.5)) < 0.45 ? field(p) : vec4(-1.0);\n"
            "}\n";
        return config;
    };
    // One texel is a tiny fraction of an analysis step across the edge, and the whole
    // picture along it.
    constexpr int kFine = 16384;
    const auto half = [](bool left) {
        return HostTexture::FromStraight(left ? kFine : 1, left ? 1 : kFine, [](int x, int y) {
            const float a = x + y < kFine / 2 ? 1.0f : 0.0f;
            return Rgba{a, a, a, a};
        });
    };
    const HostTexture leftHalf = half(true), lowerHalf = half(false);
    constexpr int kW = 2 * kSteps + 1;
    HostFramebuffer output(kW, 2, true);
    const auto frame = [&](void* fx, const HostTexture& input, int row) {
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, kW, 2);
        EXPECT_EQ(host->ProcessBound(fx, TextureRecord(input), output.framebuffer), FF_SUCCESS);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const std::vector<float> pixels = output.ReadFloat();
        std::vector<Rgba> line;
        for (int x = 0; x < kW; ++x) line.push_back(At(pixels, kW, x, row));
        return line;
    };

    // 16:9, 9:16 and tall columns, all with square texels.
    const Shape shapes[] = {{1920, 1080}, {1080, 1920}, {180, 640}, {64, 1080}, {1, 300}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
        ProbeRegistration probe(*host, probeFor(shape));
        void* fx = Instantiate(shape.width, shape.height);
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(host->SetParameter(fx, "Edge_Smooth", 0.0f), FF_SUCCESS);
        const std::vector<Rgba> across = frame(fx, leftHalf, 0);
        const std::vector<Rgba> up = frame(fx, lowerHalf, 1);
        Deinstantiate(fx);

        // The same profile both ways: the sharp mask away from the edge texel, the soft
        // and the wide mask step by step; inside and outside settled at the far ends.
        int compared = 0;
        for (int x = 0; x < kW; ++x) {
            const Rgba& a = across[static_cast<size_t>(x)];
            const Rgba& b = up[static_cast<size_t>(x)];
            if (a.a < 0.0f || b.a < 0.0f) continue;
            ++compared;
            const int k = x - kSteps;
            if (std::abs(k) > 1) {
                EXPECT_NEAR(a.r, b.r, 0.02f) << "step " << k;
            }
            EXPECT_NEAR(a.g, b.g, 0.03f) << "step " << k;
            EXPECT_NEAR(a.b, b.b, 0.03f) << "step " << k;
        }
        EXPECT_GE(compared, 17) << "samples within the picture both ways";
        const Rgba first = across[static_cast<size_t>(kSteps - (compared - 1) / 2)];
        const Rgba last = across[static_cast<size_t>(kSteps + (compared - 1) / 2)];
        EXPECT_GT(first.r, 0.99f);
        EXPECT_LT(last.r, 0.01f);
    }
}

TEST_F(OutputShapes, AnalysisLinesUpOnATallNarrowOutput)
{
    ProbeConfig config;
    config.body = "// no generic inertia\n"
                  "void main() { vec2 p = fxUV0 / maxUV; vec4 F = field(p);\n"
                  "    fragColor = vec4(F.r, F.b, motionAt(p).g, bodyVel(p).y); }\n";
    ProbeRegistration probe(*host, config);

    struct Case {
        Shape shape;
        // Output rows beyond an edge where the wide mask has settled: its kernel reaches
        // 21 analysis steps, and a texel's height more where the field is coarse.
        int wideReach;
    } const cases[] = {
        // 22 x 5632 square texels, each 0.36 output rows high: 21 steps are 7.6 rows.
        {{8, 2048}, 9},
        // 16 x 8100 texels where square ones would need 65536 rows: each texel spans about
        // half an output row and all of the output's width, and a step up is a sixteenth of
        // a row, as long as a column is wide. Stretched steps would spread the wide mask
        // over some 10 rows.
        {{1, 4096}, 6},
    };
    for (const Case& c : cases) {
        const int kW = static_cast<int>(c.shape.width), kH = static_cast<int>(c.shape.height);
        SCOPED_TRACE(testing::Message() << kW << " x " << kH);
        void* fx = Instantiate(c.shape.width, c.shape.height);
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(host->SetParameter(fx, "Edge_Smooth", 0.0f), FF_SUCCESS);

        // An opaque band over output rows [top - 512, top), transparent elsewhere; it moves
        // down 2 rows a frame after the third frame.
        HostTexture picture = HostTexture::FromStraight(kW, kH, [](int, int) { return Rgba{0, 0, 0, 0}; });
        auto bandAt = [&](int top) {
            std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4, 0);
            for (int y = top - 512; y < top; ++y)
                for (int x = 0; x < kW; ++x)
                    for (int ch = 0; ch < 4; ++ch) rgba[(static_cast<size_t>(y) * kW + x) * 4 + ch] = 255;
            picture.Upload(rgba.data());
        };
        HostFramebuffer output(kW, kH, true);
        std::vector<Rgba> column;
        int top = kH * 3 / 4;
        for (int frame = 0; frame < 8; ++frame) {
            if (frame >= 3) top -= 2;
            bandAt(top);
            host->SetTime(fx, frame / 60.0);
            ASSERT_EQ(host->Process(fx, picture, output), FF_SUCCESS);
            column = Column(output.ReadFloat(), kW, kH, kW / 2);
        }
        Deinstantiate(fx);
        const int bottom = top - 512;

        // The mask follows the band's edges to within a texel row (two output rows).
        for (int y = 0; y < kH; ++y) {
            const int distance = std::min(std::abs(y - top), std::abs(y - bottom));
            if (distance <= 2) continue;
            const bool inside = y >= bottom && y < top;
            EXPECT_NEAR(column[static_cast<size_t>(y)].r, inside ? 1.0f : 0.0f, 0.02f) << "row " << y;
        }
        // The wide mask spreads as far up as across: 21 steps at most.
        EXPECT_LT(column[static_cast<size_t>(top + c.wideReach)].g, 0.05f);
        EXPECT_GT(column[static_cast<size_t>(top - c.wideReach)].g, 0.95f);
        // Motion shows at the rows the edges swept this frame, and nowhere far from them.
        EXPECT_GT(column[static_cast<size_t>(top + 1)].b, 0.5f);
        EXPECT_GT(column[static_cast<size_t>(bottom + 1)].b, 0.5f);
        EXPECT_LT(column[static_cast<size_t>((top + bottom) / 2)].b, 0.01f);
        EXPECT_LT(column[static_cast<size_t>(top + 64)].b, 0.01f);
        // The body moves down (negative y) at its edges, and nowhere up.
        float slowest = 0.0f, fastestUp = 0.0f;
        for (int y : {top - 2, bottom + 1}) slowest = std::min(slowest, column[static_cast<size_t>(y)].a);
        for (const Rgba& texel : column) fastestUp = std::max(fastestUp, texel.a);
        EXPECT_LT(slowest, -0.01f);
        EXPECT_LT(fastestUp, 0.01f);
    }
}

TEST_F(OutputShapes, NarrowOutputsDrawTheirOwnPixelsWithAndWithoutTheDebrisLayer)
{
    // The main pass draws a pattern in its own pixels: a border two pixels wide along its
    // left and bottom edges (red), bands two pixels high (green), and in blue whether the
    // target it draws into has no more pixels than the output. With the debris layer on,
    // the main pass draws into the layer's capture, which the layer carries to the output;
    // the input has no body, so no piece spawns and the output is that capture. A capture
    // wider or taller than the output would move the border and the bands off the output's
    // pixels (and draw more pixels than the output has).
    const Shape shapes[] = {{1, 4096}, {3, 700}, {12, 300}, {4096, 1}, {300, 5}, {8, 8}, {320, 180}};
    constexpr float kMaterialNone = 0.0f, kSparks = 9.0f;
    HostTexture input = HostTexture::Rgba8Solid(16, 16, 0, 0, 0, 0);
    for (const Shape& shape : shapes) {
        const int kW = static_cast<int>(shape.width), kH = static_cast<int>(shape.height);
        SCOPED_TRACE(testing::Message() << kW << " x " << kH);
        ProbeConfig config;
        config.body = "// no generic inertia\n"
                      "void main() {\n"
                      "    vec2 px = floor(gl_FragCoord.xy);\n"
                      "    float within = resolution.x * resolution.y <= " +
            std::to_string(kW * kH) +
            ".0 ? 1.0 : 0.0;\n"
            "    fragColor = vec4(min(px.x, px.y) < 2.0 ? 1.0 : 0.0, mod(px.y, 4.0) < 2.0 ? 1.0 : 0.0, within, 1.0);\n"
            "}\n";
        ProbeRegistration probe(*host, config);
        HostFramebuffer output(kW, kH);
        for (const float material : {kMaterialNone, kSparks}) {
            SCOPED_TRACE(material == kSparks ? "debris layer on" : "debris layer off");
            void* fx = Instantiate(shape.width, shape.height);
            ASSERT_NE(fx, nullptr);
            ASSERT_EQ(host->SetParameter(fx, "Material", material), FF_SUCCESS);
            ASSERT_EQ(host->SetParameter(fx, "Debris", 1.0f), FF_SUCCESS);
            std::vector<uint8_t> pixels;
            for (int frame = 0; frame < 2; ++frame) {
                host->SetTime(fx, frame / 60.0);
                ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
                pixels = output.ReadRgba8();
            }
            Deinstantiate(fx);
            int wrong = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    const uint8_t* p = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
                    const uint8_t border = std::min(x, y) < 2 ? 255 : 0, band = y % 4 < 2 ? 255 : 0;
                    if (p[0] == border && p[1] == band && p[2] == 255 && p[3] == 255) continue;
                    if (++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                                      << int(p[2]) << " " << int(p[3]) << ", expected " << int(border) << " "
                                      << int(band) << " 255 255";
                }
            }
            EXPECT_EQ(wrong, 0) << "pixels unlike the pattern";
        }
    }
}

} // namespace
