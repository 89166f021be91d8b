// The brand kit of the library on the GPU: text coverage lookup and alignment, bold
// variants, line-index guards, and the screen-anchored logo with its width limit.
#include "GpuTest.h"

namespace {

using shadertest::ExprCase;
using BrandKit = shadertest::GpuTest;

// brandTex 4 x 2: red of texel (x, y) = 0.1 (x + 1) + 0.5 y. Line 0 uses the top row
// band (v 0.5 .. 1), the whole width, and is 4 line heights wide.
TEST_F(BrandKit, TextCoverage)
{
    std::vector<float> texels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) texels.insert(texels.end(), {0.1f * (x + 1) + 0.5f * y, 0, 0, 1});
    }
    const GLuint text = eval.makeFloatTexture(4, 2, texels, GL_NEAREST);
    ASSERT_NE(text, 0u);
    const float rows[16 * 4] = {1.0f, 1.0f, 0.5f, 4.0f, 1.0f, 0.5f, 0.0f, 2.0f};

    const std::vector<ExprCase> cases = {
        {"brandInk(0, vec2(1.5, 0.5) + z), brandInk(0, vec2(3.9, 0.1)), brandW(0), brandW(1)", {0.7f, 0.9f, 4, 0}},
        // Outside the line's box, or a line at or beyond brandLines, or a negative index.
        {"brandInk(0, vec2(-0.1, 0.5) + z), brandInk(0, vec2(1.5, 1.2)), brandInk(0, vec2(4.2, 0.5)), "
         "brandInk(1, vec2(0.5))",
         {0, 0, 0, 0}},
        {"brandInk(-1, vec2(0.5) + z), brandW(-1), brandW(20), brandInk(20, vec2(0.5))", {0, 0, 0, 0}},
        // Left, right and centre alignment at h = 0.5: the same glyph texel each time.
        {"brandL(0, vec2(1.75, 0.25) + z, vec2(1.0, 0.0), 0.5), brandR(0, vec2(-0.25, 0.25) + z, vec2(1.0, 0.0), 0.5), "
         "brandC(0, vec2(0.75, 0.25) + z, vec2(1.0, 0.0), 0.5), brandText(0, vec2(1.75, 0.25), vec2(1.0, 0.0), 0.5)",
         {0.7f, 0.7f, 0.7f, 0.7f}},
        // Bold: just right of a left-aligned line (q.x 4.05) the shifted lookup finds ink;
        // just left of a right-aligned one (q.x -0.05) likewise.
        {"brandLB(0, vec2(4.05, 0.5) + z, vec2(0.0), 1.0, 1.0), brandLB(0, vec2(4.05, 0.5), vec2(0.0), 1.0, 0.0), "
         "brandRB(0, vec2(-0.05, 0.5) + z, vec2(4.0, 0.0), 1.0, 1.0), brandRB(0, vec2(-0.05, 0.5), vec2(4.0, 0.0), "
         "1.0, "
         "0.0)",
         {0.9f, 0, 0.6f, 0}},
    };
    ASSERT_TRUE(
        eval.build(shadertest::LibraryProgram(std::string(shadertest::kExprUniforms) + shadertest::ExprBody(cases))))
        << eval.log();
    shadertest::SetExprUniforms(eval);
    eval.bindTexture("brandTex", 6, text);
    ASSERT_TRUE(eval.setVec4Array("brandRow", rows, 16));
    eval.setInt("brandLines", 1);
    shadertest::ExpectCases(eval, cases);
    // With 40 lines claimed, line 1 counts, but indices beyond the 16 rows read nothing.
    eval.setInt("brandLines", 40);
    const testsupport::FloatImage image = eval.render(static_cast<int>(cases.size()), 1);
    ASSERT_FALSE(image.empty()) << eval.log();
    EXPECT_EQ(image.at(2, 0, 2), 0.0f);
    EXPECT_EQ(image.at(2, 0, 3), 0.0f);
    EXPECT_EQ(image.at(0, 0, 3), 2.0f);
}

// brandScreen over a finished colour: nothing without a logo or with placement "With
// Text"; a logo at its corner otherwise; a logo wider than the screen shrunk to 92 %.
TEST_F(BrandKit, ScreenLogo)
{
    const GLuint logo = eval.makeSolidTexture(4, 4, 0.5f, 0.25f, 0.0f, 0.5f);
    ASSERT_NE(logo, 0u);
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(
        "uniform vec2 at;\nvoid main() { fragColor = brandScreen(vec4(0.1, 0.2, 0.3, 0.6), at); }\n")))
        << eval.log();
    eval.bindTexture("brandLogo", 7, logo);
    eval.setVec2("resolution", 160, 90);

    // Logo over c: l + c (1 - l.a) with l = (0.5, 0.25, 0, 0.5) at opacity 1.
    const float over[4] = {0.5f + 0.05f, 0.25f + 0.1f, 0.15f, 0.5f + 0.3f};
    const float plain[4] = {0.1f, 0.2f, 0.3f, 0.6f};
    struct Case {
        const char* name;
        float loaded;
        float aspect;
        float placement;
        float size;
        float u, v;
        bool covered;
    };
    const Case kCases[] = {
        {"no logo", 0, 1, 2, 1, 0.05f, 0.95f, false},
        {"with text", 1, 1, 1, 1, 0.05f, 0.95f, false},
        {"top left, inside", 1, 1, 2, 1, 0.05f, 0.9f, true},
        {"top left, outside", 1, 1, 2, 1, 0.5f, 0.5f, false},
        {"bottom right, inside", 1, 1, 5, 1, 0.97f, 0.1f, true},
        {"centre, inside", 1, 1, 6, 1, 0.5f, 0.5f, true},
        // Aspect 20 at size 1 on 16:9: 1.636 wide in P space, uv.x 0.04 .. 0.96.
        {"wide logo, left end", 1, 20, 6, 1, 0.05f, 0.5f, true},
        {"wide logo, right end", 1, 20, 6, 1, 0.95f, 0.5f, true},
        {"wide logo, beyond the left end", 1, 20, 6, 1, 0.03f, 0.5f, false},
        {"wide logo, beyond the right end", 1, 20, 6, 1, 0.97f, 0.5f, false},
        {"wide logo, below", 1, 20, 6, 1, 0.5f, 0.45f, false},
    };
    for (const Case& c : kCases) {
        eval.setVec4("brandLogoInfo", c.loaded, c.aspect, c.placement, 1.0f);
        eval.setVec4("brandLogoPos", 0, 0, c.size, 1);
        eval.setVec2("at", c.u, c.v);
        const testsupport::FloatImage image = eval.render(1, 1);
        ASSERT_FALSE(image.empty()) << eval.log();
        const float* want = c.covered ? over : plain;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(image.at(0, 0, k), want[k], 1e-5f) << c.name << " channel " << k;
    }
}

} // namespace
