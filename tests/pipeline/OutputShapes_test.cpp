// Output shapes of every aspect, from an LED column to an LED strip: every frame renders,
// the analysis field never grows past its row limit, and where the limit stretches the
// field's texels the mask, the motion and the body physics still line up with the picture.
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"

#include <GL/glew.h>

#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kMaxFieldRows = 1080; // four times the rows of a 16:9 output's field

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
    // With no row limit the first five ask for 7.9 million, 16380, 16410, 144000 and 8100
    // field rows; the driver holds 16384 at most here.
    const Shape shapes[] = {{1, 16384}, {16, 546}, {16, 547}, {1, 300}, {64, 1080}, {16384, 1}, {300, 1}};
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

TEST_F(OutputShapes, FieldRowsStayWithinTheLimit)
{
    // The probe shows the mask field's size and the analysis step it is given.
    ProbeConfig config;
    config.body = "// no generic inertia\n"
                  "void main() { fragColor = vec4(vec2(textureSize(maskField, 0)), 1.0 / fieldTexel); }\n";
    ProbeRegistration probe(*host, config);
    HostTexture input = HostTexture::Rgba8Solid(8, 8, 200, 100, 50, 255);
    HostFramebuffer output(4, 4, true);

    struct Case {
        Shape shape;
        float rows;     // field rows
        float stepRows; // 1 / fieldTexel.y: square texels where the rows are limited
    } const cases[] = {
        {{1920, 1080}, 270.0f, 270.0f}, {{1080, 1920}, 853.0f, 853.0f}, {{480, 16}, 16.0f, 16.0f},
        {{100, 1}, 16.0f, 16.0f},       {{64, 1080}, 1080.0f, 8100.0f}, {{1, 16384}, 1080.0f, 7864320.0f},
        {{16384, 1}, 16.0f, 16.0f},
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
        EXPECT_EQ(seen.r, 480.0f);
        EXPECT_EQ(seen.g, c.rows);
        EXPECT_LE(seen.g, kMaxFieldRows);
        EXPECT_NEAR(seen.b, 480.0f, 0.01f);
        EXPECT_NEAR(seen.a / c.stepRows, 1.0f, 1e-4f);
        Deinstantiate(fx);
    }
}

TEST_F(OutputShapes, AnalysisLinesUpOnATallNarrowOutput)
{
    // An 8 x 2048 output: 1080 field rows where square texels would need 122880, so
    // each texel spans about 1.9 output rows and 1/57 of an output column.
    constexpr int kW = 8, kH = 2048;
    ProbeConfig config;
    config.body = "// no generic inertia\n"
                  "void main() { vec2 p = fxUV0 / maxUV; vec4 F = field(p);\n"
                  "    fragColor = vec4(F.r, F.b, motionAt(p).g, bodyVel(p).y); }\n";
    ProbeRegistration probe(*host, config);
    void* fx = Instantiate(kW, kH);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Edge_Smooth", 0.0f), FF_SUCCESS);

    // An opaque band over output rows [top - 512, top), transparent elsewhere; it moves
    // down 2 rows a frame after the third frame.
    HostTexture picture = HostTexture::FromStraight(kW, kH, [](int, int) { return Rgba{0, 0, 0, 0}; });
    auto bandAt = [&](int top) {
        std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4, 0);
        for (int y = top - 512; y < top; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 4; ++c) rgba[(static_cast<size_t>(y) * kW + x) * 4 + c] = 255;
        picture.Upload(rgba.data());
    };
    HostFramebuffer output(kW, kH, true);
    std::vector<Rgba> column;
    int top = 1536;
    for (int frame = 0; frame < 8; ++frame) {
        if (frame >= 3) top -= 2;
        bandAt(top);
        host->SetTime(fx, frame / 60.0);
        ASSERT_EQ(host->Process(fx, picture, output), FF_SUCCESS);
        column = Column(output.ReadFloat(), kW, kH, kW / 2);
    }
    const int bottom = top - 512;

    // The mask follows the band's edges to within one texel row (two output rows).
    for (int y = 0; y < kH; ++y) {
        const int distance = std::min(std::abs(y - top), std::abs(y - bottom));
        if (distance <= 2) continue;
        const bool inside = y >= bottom && y < top;
        EXPECT_NEAR(column[static_cast<size_t>(y)].r, inside ? 1.0f : 0.0f, 0.02f) << "row " << y;
    }
    // The wide mask spreads as far up as across: 12 steps of 1/480 of the output's width,
    // a fraction of an output row here; stretched texels would spread it over some 20 rows.
    EXPECT_LT(column[static_cast<size_t>(top + 6)].g, 0.05f);
    EXPECT_GT(column[static_cast<size_t>(top - 6)].g, 0.95f);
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

} // namespace
