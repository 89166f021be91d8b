// The HUD effect's fragment body on the GPU, compiled behind a program header like the
// host's (i_uv from the vertex stage, one float uniform per parameter) with the library:
// tint, mix, interlace, scan line, box outlines, glitch bands and the frozen pattern.
#include "GpuTest.h"
#include "effects/ZURI_HUD.h"
#include "effects/ZuriHudShader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Texel = std::array<float, 4>;
using testsupport::FloatImage;

// The real effect's program sources: the quickstart vertex stage (i_uv already scaled
// into the used part of the input texture) and its fragment header with one float
// uniform per parameter. Constructing the effect makes no GL call.
const ZURI_HUD& RealEffect()
{
    static const ZURI_HUD hud;
    return hud;
}

// The body as its own program: library, HUD helpers and the HUD's main.
std::string HudProgram()
{
    return RealEffect().CreateFragmentSourceWithParams(
        "uniform sampler2D revealField; uniform sampler2D inertiaField; uniform float fxInertiaPre;\n" +
        std::string(fx::shaders::kSafeMathGLSL) +
        fx::ApplySafeMath(fx::shaders::ShaderLibrary() + effects::kZuriHudFS));
}

struct Hud {
    float hue = 0.42f;
    float boxes = 0.0f;
    float scan = 0.0f;
    float glitch = 0.0f;
    float rate = 1.0f;
    float volume = 0.0f;
    float mix = 1.0f;
    float time = 0.5f;
};

class ZuriHud : public shadertest::GpuTest {
protected:
    bool Build() { return eval.build(HudProgram(), RealEffect().GetVertexShader()); }

    FloatImage Render(const Hud& hud, GLuint input, int w, int h)
    {
        eval.bindTexture("inputTexture", 0, input);
        eval.setVec2("maxUV", 1, 1);
        eval.setVec2("resolution", static_cast<float>(w), static_cast<float>(h));
        eval.setFloat("time", hud.time);
        eval.setFloat("Hue", hud.hue);
        eval.setFloat("Boxes", hud.boxes);
        eval.setFloat("Scan", hud.scan);
        eval.setFloat("Glitch", hud.glitch);
        eval.setFloat("Rate", hud.rate);
        eval.setFloat("Volume_3D", hud.volume);
        eval.setFloat("Mix", hud.mix);
        eval.setFloat("Scope", 0);
        return eval.render(w, h);
    }

    // The HUD's main program source as the frame builds it, with generic inertia, the
    // studio relief and the motion reveal.
    static std::string WholeMainProgram()
    {
        fx::MainProgramSwitches switches;
        switches.genericInertia = true;
        switches.with3D = true;
        switches.motionReveal = true;
        return RealEffect().CreateFragmentSourceWithParams(fx::AssembleMainText(effects::kZuriHudFS, switches));
    }

    // Input: left half opaque grey, right half transparent.
    GLuint HalfPerson(float grey)
    {
        const float texels[] = {grey, grey, grey, 1, 0, 0, 0, 0};
        return eval.makeFloatTexture(2, 1, texels, GL_NEAREST);
    }
};

// Tint hue 0.42 at saturation 0.85, and hue 0 (= 1).
constexpr Texel kTint042 = {0.15f, 1.0f, 1.0f - 0.85f * 0.48f, 1};
constexpr Texel kTint0 = {1.0f, 0.15f, 0.15f, 1};

Texel Scaled(const Texel& tint, float k, float add = 0.0f)
{
    Texel t;
    for (int c = 0; c < 3; ++c) t[c] = std::clamp(tint[c] * k + add, 0.0f, 1.0f);
    t[3] = 1;
    return t;
}

TEST(ZuriHudText, BodyContract)
{
    const std::string body = effects::kZuriHudFS;
    const size_t entry = body.find("void main()");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_EQ(body.find("void main()", entry + 1), std::string::npos);
    EXPECT_EQ(body.find("bodyVel"), std::string::npos);
    EXPECT_EQ(body.find("inertia"), std::string::npos);
    EXPECT_EQ(body.find("Motion_Sens"), std::string::npos);
    EXPECT_EQ(body.find("#version"), std::string::npos);
    EXPECT_EQ(body.find("uniform"), std::string::npos);
    const size_t open = body.find("// ZURI helpers");
    const size_t close = body.find("// end ZURI helpers");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    EXPECT_LT(open, close);
    EXPECT_LT(close, entry);
}

// The body as the assembly makes it (entry point renamed, i_uv rewritten, main wrapper)
// compiles, and with the wrapper's extras off it draws what the body draws alone.
TEST_F(ZuriHud, AssembledProgramMatchesTheBody)
{
    const GLuint input = HalfPerson(0.7f);
    ASSERT_NE(input, 0u);
    Hud hud;
    hud.boxes = 1;
    hud.scan = 0.5f;
    hud.glitch = 0.6f;
    hud.volume = 0.5f;
    hud.time = 3.3f;

    ASSERT_TRUE(Build()) << eval.log();
    const FloatImage direct = Render(hud, input, 48, 32);
    ASSERT_FALSE(direct.empty()) << eval.log();

    const std::string assembled = WholeMainProgram();
    ASSERT_TRUE(eval.build(assembled, RealEffect().GetVertexShader())) << eval.log();
    eval.setFloat("Inertia", 0);
    eval.setFloat("Studio_3D", 0);
    eval.setFloat("Motion_Mode", 0);
    eval.setFloat("Motion", 0);
    const FloatImage wrapped = Render(hud, input, 48, 32);
    ASSERT_FALSE(wrapped.empty()) << eval.log();
    for (size_t i = 0; i < direct.data.size(); ++i) ASSERT_NEAR(wrapped.data[i], direct.data[i], 1e-6f) << i;
}

// The main pass draws a frame with the studio relief, the reveal or the light relief
// switched off with a variant that leaves their code out; with the same uniforms it
// draws the same picture as the whole program, inertia, reliefs and reveal included
// where they are on. The light relief's variant does leave it out: at Volume_3D 0.5 its
// picture differs.
TEST_F(ZuriHud, VariantsWithoutStudioReliefRevealOrLightReliefDrawTheSamePicture)
{
    constexpr int W = 48, H = 32;
    std::vector<float> picture, field, physics, displacement, reveal;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float a = (x - 24) * (x - 24) + (y - 16) * (y - 16) < 120 ? 1.0f : 0.0f;
            const float v = 0.5f + 0.4f * std::sin(x * 0.4f) * std::cos(y * 0.3f);
            picture.insert(picture.end(), {v * a, 0.8f * v * a, 0.6f * v * a, a});
            field.insert(field.end(), {a, 0.9f * a + 0.05f, std::min(1.0f, 0.2f + 0.8f * a), v * a});
            const float d = 0.01f * std::sin(x * 0.2f + y * 0.1f);
            physics.insert(physics.end(), {0.3f, -0.2f, d, -0.5f * d});
            displacement.insert(displacement.end(), {d, -0.5f * d, 0.0f, 1.0f});
            reveal.insert(reveal.end(), {(x + y) % 4 == 0 ? 1.0f : 0.1f, 0.0f, 0.0f, 1.0f});
        }
    }
    const std::string full = WholeMainProgram();
    struct Case {
        const char* name;
        float studio3D, motionMode, volume;
        bool dropStudio, dropReveal, dropLight;
        bool same;
    };
    const Case cases[] = {
        {"neither", 0.0f, 0.0f, 0.5f, true, true, false, true},
        {"studio relief only", 0.5f, 0.0f, 0.5f, false, true, false, true},
        {"reveal only", 0.0f, 1.0f, 0.5f, true, false, false, true},
        {"none of the three", 0.0f, 0.0f, 0.0f, true, true, true, true},
        {"all but the light relief", 0.5f, 1.0f, 0.001f, false, false, true, true},
        {"light relief on, left out", 0.0f, 0.0f, 0.5f, true, true, true, false},
    };
    for (const Case& c : cases) {
        FloatImage images[2];
        const std::string texts[2] = {full, fx::WithoutMainFeatures(full, c.dropStudio, c.dropReveal, c.dropLight)};
        ASSERT_NE(texts[0], texts[1]) << c.name;
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(eval.build(texts[k], RealEffect().GetVertexShader())) << eval.log();
            eval.bindTexture("maskField", 1, eval.makeFloatTexture(W, H, field));
            eval.bindTexture("physField", 5, eval.makeFloatTexture(W, H, physics));
            eval.bindTexture("revealField", 6, eval.makeFloatTexture(W, H, reveal));
            eval.bindTexture("fxDisplacement", 14, eval.makeFloatTexture(W, H, displacement));
            eval.setVec2("fieldTexel", 1.0f / W, 1.0f / H);
            eval.setFloat("Inertia", 1);
            eval.setFloat("fxInertiaPre", 0);
            eval.setFloat("Studio_3D", c.studio3D);
            eval.setFloat("Motion_Mode", c.motionMode);
            eval.setFloat("Motion", 0.7f);
            Hud hud;
            hud.boxes = 1;
            hud.scan = 0.5f;
            hud.glitch = 0.6f;
            hud.volume = c.volume;
            images[k] = Render(hud, eval.makeFloatTexture(W, H, picture), W, H);
            ASSERT_FALSE(images[k].empty()) << eval.log();
        }
        float largest = 0.0f;
        for (size_t i = 0; i < images[0].data.size(); ++i)
            largest = std::max(largest, std::fabs(images[0].data[i] - images[1].data[i]));
        if (c.same)
            EXPECT_LE(largest, 1e-5f) << c.name;
        else
            EXPECT_GT(largest, 0.05f) << c.name;
    }
}

// The main pass draws a frame whose displacement no texel of which is longer than the
// inertia probe's still bound (0.0014) with the variant that leaves the inertia's taps
// out: with the same uniforms, at any Inertia up to its maximum, the same bits as the
// whole program. A displacement beyond the bound does move the picture.
TEST_F(ZuriHud, VariantWithoutInertiaDrawsTheSameWhileNoTexelExceedsTheStillBound)
{
    constexpr int W = 48, H = 32;
    std::vector<float> picture;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float v = 0.5f + 0.4f * std::sin(x * 0.9f) * std::cos(y * 0.7f);
            picture.insert(picture.end(), {v, 0.8f * v, 0.6f * v, 1.0f});
        }
    }
    // Every texel exactly `length` long, turning with its position.
    const auto displacementOf = [&](float length) {
        std::vector<float> d;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const float angle = 0.7f * x + 1.3f * y;
                d.insert(d.end(), {length * std::cos(angle), length * std::sin(angle), 0.0f, 1.0f});
            }
        }
        return d;
    };
    const std::string full = WholeMainProgram();
    const std::string texts[2] = {full, fx::WithoutMainFeatures(full, false, false, false, true)};
    ASSERT_NE(texts[0], texts[1]);
    struct Case {
        const char* name;
        float length, inertia;
        bool same;
    };
    const Case cases[] = {
        {"still, Inertia 1", 0.0014f, 1.0f, true},
        {"still, Inertia 2", 0.0014f, 2.0f, true},
        {"moving, Inertia 1", 0.03f, 1.0f, false},
    };
    for (const Case& c : cases) {
        FloatImage images[2];
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(eval.build(texts[k], RealEffect().GetVertexShader())) << eval.log();
            eval.bindTexture("fxDisplacement", 14, eval.makeFloatTexture(W, H, displacementOf(c.length)));
            eval.setVec2("fieldTexel", 1.0f / W, 1.0f / H);
            eval.setFloat("Inertia", c.inertia);
            eval.setFloat("fxInertiaPre", 0);
            Hud hud;
            hud.boxes = 1;
            hud.glitch = 0.6f;
            images[k] = Render(hud, eval.makeFloatTexture(W, H, picture), W, H);
            ASSERT_FALSE(images[k].empty()) << eval.log();
        }
        if (c.same)
            EXPECT_EQ(images[0].data, images[1].data) << c.name;
        else
            EXPECT_NE(images[0].data, images[1].data) << c.name;
    }
}

TEST_F(ZuriHud, TintFollowsLuminance)
{
    ASSERT_TRUE(Build()) << eval.log();
    struct Case {
        const char* name;
        float hue;
        float grey;
        Texel want;
    };
    const Case kCases[] = {
        {"white, hue 0.42", 0.42f, 1.0f, Scaled(kTint042, 0.9f, 0.3f)},
        {"black, hue 0.42", 0.42f, 0.0f, Scaled(kTint042, 0.02f)},
        {"grey 0.5, hue 0.42", 0.42f, 0.5f, Scaled(kTint042, 0.02f + 0.88f * 0.25f, 0.0625f * 0.3f)},
        {"white, hue 0", 0.0f, 1.0f, Scaled(kTint0, 0.9f, 0.3f)},
        {"white, hue 1", 1.0f, 1.0f, Scaled(kTint0, 0.9f, 0.3f)},
        {"black, hue 1", 1.0f, 0.0f, Scaled(kTint0, 0.02f)},
    };
    for (const Case& c : kCases) {
        const GLuint input = eval.makeSolidTexture(4, 4, c.grey, c.grey, c.grey, 1);
        Hud hud;
        hud.hue = c.hue;
        const FloatImage image = Render(hud, input, 8, 8);
        ASSERT_FALSE(image.empty()) << eval.log();
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(image.at(3, 5, k), c.want[k], 1e-4f) << c.name << " channel " << k;
    }
}

// Mix 0 shows the input, whatever else is switched on.
TEST_F(ZuriHud, MixZeroGivesTheInput)
{
    ASSERT_TRUE(Build()) << eval.log();
    std::vector<float> texels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const float a = (x + 1) / 16.0f;
            texels.insert(texels.end(), {a * x / 16.0f, a * y / 8.0f, a * 0.5f, a});
        }
    }
    const GLuint input = eval.makeFloatTexture(16, 8, texels);
    ASSERT_NE(input, 0u);
    Hud hud;
    hud.boxes = 1;
    hud.scan = 1;
    hud.glitch = 1;
    hud.volume = 1;
    hud.mix = 0;
    const FloatImage image = Render(hud, input, 16, 8);
    ASSERT_FALSE(image.empty()) << eval.log();
    for (size_t i = 0; i < texels.size(); ++i) EXPECT_NEAR(image.data[i], texels[i], 1e-5f) << "value " << i;
}

// Odd pixel rows are darkened by Scan x 25 %; Scan 0 darkens nothing.
TEST_F(ZuriHud, InterlaceDarkensOddRows)
{
    ASSERT_TRUE(Build()) << eval.log();
    const GLuint input = eval.makeSolidTexture(4, 4, 0.5f, 0.5f, 0.5f, 1);
    for (float scan : {0.0f, 0.5f, 1.0f}) {
        Hud hud;
        hud.scan = scan;
        hud.time = 0.0f; // scan line at the bottom edge, away from every row centre
        const FloatImage image = Render(hud, input, 4, 16);
        ASSERT_FALSE(image.empty()) << eval.log();
        for (int y = 1; y < 16; y += 2) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(image.at(2, y, k), image.at(2, y - 1, k) * (1.0f - scan * 0.25f), 1e-5f)
                    << "scan " << scan << " row " << y;
            }
        }
        EXPECT_GT(image.at(2, 0, 1), 0.1f);
    }
}

// The scan line at fract(time / 4) of the height adds the full tint on its row.
TEST_F(ZuriHud, ScanLineSweepsUpward)
{
    ASSERT_TRUE(Build()) << eval.log();
    const GLuint input = eval.makeSolidTexture(4, 4, 0, 0, 0, 1);
    Hud hud;
    hud.scan = 1;
    hud.time = 4.0f * 32.5f / 64.0f + 8.0f; // centre of row 32 of 64, two sweeps later
    const FloatImage image = Render(hud, input, 4, 64);
    ASSERT_FALSE(image.empty()) << eval.log();
    const Texel onLine = Scaled(kTint042, 1.02f);
    const Texel base = Scaled(kTint042, 0.02f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(image.at(1, 32, k), onLine[k], 1e-4f) << "row 32 channel " << k;
        EXPECT_NEAR(image.at(1, 30, k), base[k], 1e-4f) << "row 30 channel " << k;
        EXPECT_NEAR(image.at(1, 34, k), base[k], 1e-4f) << "row 34 channel " << k;
    }
}

// Boxes outlines are two pixels thick at every render size; progress bars sit above
// their box; Boxes 0 draws none.
TEST_F(ZuriHud, BoxOutlinesAreTwoPixelsThick)
{
    ASSERT_TRUE(Build()) << eval.log();
    const GLuint input = eval.makeSolidTexture(4, 4, 0, 0, 0, 1);
    const float outlineRed = kTint042[0] * 1.3f;
    const float barRed = kTint042[0];
    const float baseRed = kTint042[0] * 0.02f;
    struct Size {
        int w;
        int h;
    };
    for (const Size size : {Size{192, 128}, Size{96, 64}}) {
        for (float boxes : {0.0f, 1.0f}) {
            Hud hud;
            hud.boxes = boxes;
            const FloatImage image = Render(hud, input, size.w, size.h);
            ASSERT_FALSE(image.empty()) << eval.log();
            const int cw = size.w / 6;
            const int ch = size.h / 4;
            int boxCount = 0;
            for (int cy = 0; cy < 4; ++cy) {
                for (int cx = 0; cx < 6; ++cx) {
                    int x0 = cw, x1 = -1, y0 = ch, y1 = -1, barBottom = ch;
                    auto isOutline = [&](int x, int y) {
                        return std::abs(image.at(cx * cw + x, cy * ch + y, 0) - outlineRed) < 1e-3f;
                    };
                    for (int y = 0; y < ch; ++y) {
                        for (int x = 0; x < cw; ++x) {
                            const float r = image.at(cx * cw + x, cy * ch + y, 0);
                            if (isOutline(x, y)) {
                                x0 = std::min(x0, x);
                                x1 = std::max(x1, x);
                                y0 = std::min(y0, y);
                                y1 = std::max(y1, y);
                            } else if (std::abs(r - barRed) < 1e-3f) {
                                barBottom = std::min(barBottom, y);
                            } else {
                                ASSERT_NEAR(r, baseRed, 1e-4f) << "cell " << cx << "," << cy;
                            }
                        }
                    }
                    if (x1 < 0) continue;
                    ++boxCount;
                    int column = 0;
                    int row = 0;
                    for (int y = 0; y < ch; ++y) column += isOutline((x0 + x1) / 2, y) ? 1 : 0;
                    for (int x = 0; x < cw; ++x) row += isOutline(x, (y0 + y1) / 2) ? 1 : 0;
                    EXPECT_EQ(column, 4) << size.w << "x" << size.h << " cell " << cx << "," << cy;
                    EXPECT_EQ(row, 4) << size.w << "x" << size.h << " cell " << cx << "," << cy;
                    EXPECT_GT(barBottom, y1) << "bar above the box, cell " << cx << "," << cy;
                }
            }
            if (boxes == 0.0f) {
                EXPECT_EQ(boxCount, 0);
            } else {
                EXPECT_GT(boxCount, 0);
            }
        }
    }
}

// A transparent input stays transparent at Mix 1 without glitches; a keyed person keeps
// its alpha.
TEST_F(ZuriHud, KeepsThePersonsAlpha)
{
    ASSERT_TRUE(Build()) << eval.log();
    struct Case {
        const char* name;
        Texel input;
    };
    const Case kCases[] = {{"transparent", {0, 0, 0, 0}}, {"half alpha", {0.25f, 0.25f, 0.25f, 0.5f}}};
    for (const Case& c : kCases) {
        const GLuint input = eval.makeSolidTexture(4, 4, c.input[0], c.input[1], c.input[2], c.input[3]);
        Hud hud;
        hud.boxes = 1;
        hud.scan = 1;
        hud.volume = 1;
        const FloatImage image = Render(hud, input, 24, 16);
        ASSERT_FALSE(image.empty()) << eval.log();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                EXPECT_NEAR(image.at(x, y, 3), c.input[3], 1e-6f) << c.name << " at " << x << "," << y;
                for (int k = 0; k < 3; ++k) EXPECT_LE(image.at(x, y, k), image.at(x, y, 3)) << c.name;
            }
        }
    }
}

// Glitch bands (45 over the height) shift the whole band, silhouette included, by at
// most 0.04 of the width; Glitch 0 shifts none.
TEST_F(ZuriHud, GlitchBandsShiftTheSilhouette)
{
    ASSERT_TRUE(Build()) << eval.log();
    const GLuint input = HalfPerson(0.6f);
    constexpr int kW = 64;
    constexpr int kH = 90;
    for (float glitch : {0.0f, 1.0f}) {
        Hud hud;
        hud.glitch = glitch;
        const FloatImage image = Render(hud, input, kW, kH);
        ASSERT_FALSE(image.empty()) << eval.log();
        int shiftedBands = 0;
        for (int band = 0; band < 45; ++band) {
            int edges[2];
            for (int k = 0; k < 2; ++k) {
                const int y = band * 2 + k;
                edges[k] = -1;
                for (int x = 0; x < kW; ++x) {
                    if (image.at(x, y, 3) > 0.5f) edges[k] = x;
                }
            }
            EXPECT_EQ(edges[0], edges[1]) << "band " << band;
            EXPECT_LE(std::abs(edges[0] - (kW / 2 - 1)), 3) << "band " << band;
            if (edges[0] != kW / 2 - 1) ++shiftedBands;
        }
        if (glitch == 0.0f) {
            EXPECT_EQ(shiftedBands, 0);
        } else {
            EXPECT_GT(shiftedBands, 0);
        }
    }
}

// Boxes and bands change only when floor(time x Rate) does: Rate 0 freezes them.
TEST_F(ZuriHud, RateZeroFreezesThePattern)
{
    ASSERT_TRUE(Build()) << eval.log();
    const GLuint input = HalfPerson(0.6f);
    auto renderAt = [&](float rate, float time) {
        Hud hud;
        hud.boxes = 1;
        hud.glitch = 1;
        hud.rate = rate;
        hud.time = time;
        return Render(hud, input, 48, 45);
    };
    const FloatImage frozenA = renderAt(0.0f, 1.3f);
    const FloatImage frozenB = renderAt(0.0f, 2.7f);
    const FloatImage tickA = renderAt(1.0f, 1.3f);
    const FloatImage tickB = renderAt(1.0f, 2.7f);
    ASSERT_FALSE(frozenA.empty() || frozenB.empty() || tickA.empty() || tickB.empty()) << eval.log();
    EXPECT_EQ(frozenA.data, frozenB.data);
    EXPECT_NE(tickA.data, tickB.data);
}

} // namespace
