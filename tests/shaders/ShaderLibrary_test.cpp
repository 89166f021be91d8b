// The shared shader library: its text contract (banner, order, no version line), that it
// compiles as written, after the safe-math rewrite and without the main program's
// inertia declarations, and its functions evaluated on the GPU.
#include "GpuTest.h"

#include <cstdint>

namespace {

using shadertest::ExprCase;
using ShaderLibrary = shadertest::GpuTest;

// Hands on a reference, so the library text must outlive the call; offsets found by separate calls
// in one test then index the same string.
const std::string& Library() { return fx::shaders::ShaderLibrary(); }

// Calls srcPM so that the built program uses at least one library function. The library brings no
// main of its own, so each program has to append one.
constexpr char kTrivialMain[] = "void main() { fragColor = srcPM(vec2(0.5)); }\n";

// GLSL accepts #version only ahead of all other code, and here a header goes in front of the
// library, so a version line inside it would break every program. A main in the library would
// clash with the one that each effect or test appends.
TEST(ShaderLibraryText, OpensWithBannerAndHasNoVersionLine)
{
    // With start position 0, rfind can match only at offset 0, which makes this a prefix check.
    EXPECT_EQ(Library().rfind("// VexaFX common", 0), 0u);
    EXPECT_EQ(Library().find("#version"), std::string::npos);
    EXPECT_EQ(Library().find("void main"), std::string::npos);
}

// Each entry carries its return type or keyword and, for functions, the opening bracket, so that a
// plain call such as luma(...) is not taken for the definition. A new library function that others
// depend on belongs here at its place in the layout.
TEST(ShaderLibraryText, KeepsTheDeclaredOrder)
{
    // GLSL needs each function before its first use; effects rely on this layout.
    const char* const kInOrder[] = {
        "uniform vec2 maxUV;",
        "uniform sampler2D maskField;",
        "uniform vec2 fieldTexel;",
        "uniform float beatClock;",
        "vec4 motionAt(",
        "vec2 bodyVel(",
        "vec2 inertiaD(",
        "vec4 echoAt(",
        "vec4 stateAt(",
        "vec4 stateCell(",
        "vec4 preAt(",
        "vec4 preCell(",
        "#define PI ",
        "#define TAU ",
        "float ASPECT()",
        "float PX()",
        "vec2 toP(",
        "vec2 toUV(",
        "mat2 rot2(",
        "float hash11(",
        "float hash21(",
        "vec2 hash22(",
        "vec3 hash32(",
        "float vnoise(",
        "vec3 _m289(",
        "vec4 _perm(",
        "vec4 _tis(",
        "float snoise(",
        "float fbm2(",
        "float fbm3(",
        "float luma(",
        "vec4 srcPM(",
        "vec3 srcRGB(",
        "float maskAt(",
        "vec4 field(",
        "vec3 vol3D(",
        "vec4 vol3DPM(",
        "vec2 fieldGrad(",
        "vec3 grad4(",
        "vec3 hex(",
        "vec4 outPM(",
        "vec4 safePM(",
        "vec4 over(",
        "// end common",
        "vec2 bodyVelP(",
        "vec2 inertiaP(",
        "vec4 rimTube3(",
        "vec4 make3DPM(",
        "void hudOver(",
        "uniform sampler2D brandTex;",
        "float brandW(",
        "float brandInk(",
        "vec4 brandScreen(",
    };
    // The first entry must lie beyond offset 0, which holds because the banner is there.
    size_t previous = 0;
    const char* previousName = "start";
    for (const char* name : kInOrder) {
        // Searches from the start of the text, not from the previous hit, so a misplaced function
        // is reported as out of order and not as missing.
        const size_t at = Library().find(name);
        // Stops the test here: npos is the largest size_t, so it would pass the order check below
        // and then make every later name fail.
        ASSERT_NE(at, std::string::npos) << name << " missing";
        EXPECT_GT(at, previous) << name << " must follow " << previousName;
        previous = at;
        previousName = name;
    }
    // For these only presence counts; they may stand anywhere in the library.
    const char* const kUniforms[] = {
        "uniform sampler2D motionField;", "uniform sampler2D physField;", "uniform sampler2D stateTex;",
        "uniform vec2 stateTexel;",       "uniform float stateDt;",       "uniform int stateIter;",
        "uniform sampler2D echoTex0;",    "uniform sampler2D echoTex1;",  "uniform sampler2D echoTex2;",
        "uniform sampler2D echoTex3;",    "uniform vec4 echoAge;",        "uniform int echoCount;",
        "uniform sampler2D preTex;",      "uniform vec2 preTexel;",       "uniform vec4 brandRow[16];",
        "uniform int brandLines;",        "uniform sampler2D brandLogo;", "uniform vec4 brandLogoInfo;",
        "uniform vec4 brandLogoPos;",
    };
    for (const char* uniform : kUniforms) EXPECT_NE(Library().find(uniform), std::string::npos) << uniform;
}

TEST_F(ShaderLibrary, CompilesAsWrittenAndAfterSafeMathRewrite)
{
    // The same main is built with the flag off and then on, so a failure of only the second build
    // points to the rewrite and not to the library's own GLSL.
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(kTrivialMain, false))) << eval.log();
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(kTrivialMain, true))) << eval.log();
    // The pre and state variants declare revealField only: the library must not need
    // inertiaField or fxInertiaPre.
    const std::string variant = shadertest::LibraryHeader(false) + fx::shaders::kSafeMathGLSL +
        fx::ApplySafeMath(Library() + kTrivialMain);
    // The rewrite runs over library and main together, while kSafeMathGLSL is put in front
    // unrewritten, since its helpers must be declared before the rewritten code that calls them.
    ASSERT_TRUE(eval.build(variant)) << eval.log();
}

TEST_F(ShaderLibrary, PremultipliedRulesAndColourHelpers)
{
    // safePM limits alpha to 0..1 and each colour to 0..alpha, so 0.8 at alpha 0.5 becomes 0.5;
    // one non-finite component clears the whole colour. over adds the lower layer times one minus
    // the upper alpha: red 0.1 + 0.4 * 0.5 = 0.3, alpha 0.5 + 0.8 * 0.5 = 0.9. hudOver returns
    // straight colour, hence 0.2 / 0.5 = 0.4, and leaves the colour alone when the resulting alpha
    // is 0.
    const std::vector<ExprCase> cases = {
        {"safePM(vec4(0.8, 0.2, 0.1, 0.5) + z)", {0.5f, 0.2f, 0.1f, 0.5f}},
        {"safePM(vec4(1.2, 0.3, -0.1, 1.4) + z)", {1, 0.3f, 0, 1}},
        {"safePM(vec4(nanv, 0.2, 0.2, 1.0))", {0, 0, 0, 0}},
        {"safePM(vec4(0.2, 0.2, 0.2, infv))", {0, 0, 0, 0}},
        {"safePM(vec4(0.2, -infv, 0.2, 1.0))", {0, 0, 0, 0}},
        {"outPM(vec3(1.0) + z, 1.5)", {1, 1, 1, 1}},
        {"outPM(vec3(2.0, 0.5, -1.0) + z, 0.5)", {0.5f, 0.25f, 0, 0.5f}},
        {"outPM(vec3(0.5) + z, -1.0)", {0, 0, 0, 0}},
        {"over(vec4(0.2, 0.3, 0.4, 1.0) + z, vec4(1.0))", {0.2f, 0.3f, 0.4f, 1}},
        {"over(vec4(0.1, 0.1, 0.1, 0.5) + z, vec4(0.4, 0.2, 0.0, 0.8))", {0.3f, 0.2f, 0.1f, 0.9f}},
        {"over(vec4(z), vec4(0.4, 0.2, 0.0, 0.8))", {0.4f, 0.2f, 0, 0.8f}},
        // hudOver onto a transparent colour gives the straight colour of the overlay.
        {"hudOverCase(vec3(1.0), 0.0, vec4(0.2, 0.1, 0.05, 0.5))", {0.4f, 0.2f, 0.1f, 0.5f}},
        {"hudOverCase(vec3(1.0, 0.0, 0.0), 1.0, vec4(0.0, 0.0, 0.5, 0.5))", {0.5f, 0, 0.5f, 1}},
        {"hudOverCase(vec3(0.3, 0.6, 0.9), 0.0, vec4(0.0))", {0.3f, 0.6f, 0.9f, 0}},
        {"vec4(luma(vec3(1.0) + z), luma(vec3(1.0, 0.0, 0.0) + z), luma(vec3(0.0, 1.0, 0.0) + z), "
         "luma(vec3(0.0, 0.0, 1.0) + z))",
         {1, 0.299f, 0.587f, 0.114f}},
        {"vec4(hex(0xFF8000 + int(z)), 0.0)", {1, 128.0f / 255.0f, 0, 0}},
        {"vec4(hex(0x0A141E + int(z)), 0.0)", {10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 0}},
        {"vec4(grad4(0.5 + z, vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)), 0.0)",
         {0.5f, 0.5f, 0, 0}},
        {"vec4(grad4(-3.0 + z, vec3(0.1), vec3(0.2), vec3(0.3), vec3(0.4)).x, "
         "grad4(9.0 + z, vec3(0.1), vec3(0.2), vec3(0.3), vec3(0.4)).x, "
         "grad4(1.0 / 6.0 + z, vec3(0.1), vec3(0.2), vec3(0.3), vec3(0.4)).x, "
         "grad4(5.0 / 6.0 + z, vec3(0.1), vec3(0.2), vec3(0.3), vec3(0.4)).x)",
         {0.1f, 0.4f, 0.15f, 0.35f}},
    };
    // hudOver writes its result back into its first two arguments, which therefore must be
    // variables. The wrapper's parameters serve as those variables, and its return value turns the
    // call into the vec4 expression a case needs.
    const std::string helper =
        "vec4 hudOverCase(vec3 col, float alpha, vec4 hud) { hudOver(col, alpha, hud); return vec4(col, alpha); }\n";
    ASSERT_TRUE(eval.build(
        shadertest::LibraryProgram(std::string(shadertest::kExprUniforms) + helper + shadertest::ExprBody(cases))))
        << eval.log();
    // Uniform values belong to the linked program, so they are set after the build; a rebuild
    // would need them again.
    shadertest::SetExprUniforms(eval);
    shadertest::ExpectCases(eval, cases);
}

// P space measures both axes in image heights: at 320 x 180 x runs to 1.7778 and y to 1, so
// toP(0.5, 0.25) is (0.8889, 0.25) and one pixel is 1/180. toUV undoes this. rot2 turns (1, 0)
// into (0, 1) for a positive quarter turn.
TEST_F(ShaderLibrary, CoordinateSpaces)
{
    const float aspect = 320.0f / 180.0f;
    const std::vector<ExprCase> cases = {
        {"ASPECT() + z, PX(), toP(vec2(0.5, 0.25))", {aspect, 1.0f / 180.0f, 0.5f * aspect, 0.25f}},
        {"toUV(toP(vec2(0.3, 0.7) + z)), toUV(vec2(aspect, 0.5) + z)", {0.3f, 0.7f, 1, 0.5f}},
        {"rot2(PI / 2.0 + z) * vec2(1.0, 0.0), rot2(PI + z) * vec2(0.0, 1.0)", {0, 1, 0, -1}},
        {"TAU / PI + z, 0.0, 0.0, 0.0", {2, 0, 0, 0}},
    };
    // The GLSL aspect repeats the C++ constant above, and both must agree with the resolution set
    // below; change the three together.
    const std::string prelude = std::string(shadertest::kExprUniforms) + "const float aspect = 320.0 / 180.0;\n";
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(prelude + shadertest::ExprBody(cases)))) << eval.log();
    shadertest::SetExprUniforms(eval);
    eval.setVec2("resolution", 320, 180);
    shadertest::ExpectCases(eval, cases);
}

// Hashes and noise over a grid of inputs, small and large: within their ranges, varying
// (a mean near one half), and value noise passing through its lattice hash at lattice
// points.
TEST_F(ShaderLibrary, HashesAndNoiseStayInRange)
{
    // Pixel centres minus 32 run from -31.5 to 31.5, so p covers both signs around the offset.
    // hash32 is split over two passes, xz in pass 1 and y in pass 2, to fit the four output
    // channels.
    const std::string body = R"glsl(
uniform float scale;
uniform float offset;
uniform int pass;
void main()
{
    vec2 p = (gl_FragCoord.xy - 32.0) * scale + offset;
    if (pass == 0) fragColor = vec4(hash11(p.x * 1.37 + p.y), hash21(p), fbm2(p), vnoise(p));
    else if (pass == 1) fragColor = vec4(hash22(p), hash32(p).xz);
    else if (pass == 2) fragColor = vec4(hash32(p).y, snoise(vec3(p, p.x * 0.5)), fbm3(vec3(p * 0.37, 1.3)), 0.0);
    else fragColor = vec4(vnoise(floor(p)) - latticeHash(floor(p)), 0.0, 0.0, 0.0);
}
)glsl";
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(body))) << eval.log();
    struct Grid {
        float scale;
        float offset;
    };
    // p spans about -5.4 to 5.4 in the first grid, -634 to -400 in the second and 88699 to 91301
    // in the third, where float precision is already coarse.
    const Grid kGrids[] = {{0.173f, 0.0f}, {3.71f, -517.3f}, {41.3f, 90000.0f}};
    for (const Grid& grid : kGrids) {
        eval.setFloat("scale", grid.scale);
        eval.setFloat("offset", grid.offset);
        for (int pass = 0; pass < 4; ++pass) {
            eval.setInt("pass", pass);
            const testsupport::FloatImage image = eval.render(64, 64);
            ASSERT_FALSE(image.empty()) << eval.log();
            // Skips the channels filled with a constant 0, which would fail the mean check in pass
            // 2.
            const int channels = pass == 3 ? 1 : (pass == 2 ? 3 : 4);
            for (int c = 0; c < channels; ++c) {
                const bool signedNoise = pass == 2 && c == 1;
                const bool aboutUnit = pass == 2 && c == 2;
                // Pass 3 holds a difference that must vanish, snoise is signed, and fbm3 may leave
                // 0..1 by 0.02. The other channels must stay within 0..1, ends included.
                const float lo = pass == 3 ? -1e-6f : (signedNoise ? -1.0f : (aboutUnit ? -0.02f : 0.0f));
                const float hi = pass == 3 ? 1e-6f : (signedNoise ? 1.0f : (aboutUnit ? 1.02f : 1.0f));
                double sum = 0.0;
                for (int y = 0; y < 64; ++y) {
                    for (int x = 0; x < 64; ++x) {
                        const float v = image.at(x, y, c);
                        // Asks for the value to be inside the range, not for it to be outside,
                        // because comparisons with NaN are false: a NaN fails here.
                        ASSERT_TRUE(v >= lo && v <= hi) << "pass " << pass << " channel " << c << " scale "
                                                        << grid.scale << " at " << x << "," << y << ": " << v;
                        sum += v;
                    }
                }
                const double mean = sum / (64.0 * 64.0);
                if (pass == 3) continue;
                const double centre = signedNoise ? 0.0 : 0.5;
                // Neighbouring noise samples are correlated: the first grid spans only about 11
                // units, so few lattice cells shape the mean and the limit is wide. For 4096
                // independent uniform values the mean would deviate by about 0.0045, so 0.05 is
                // ample for hashes. hash32's y shares the wide limit of pass 2.
                const double spread = (pass == 0 && c >= 2) || pass == 2 ? 0.2 : 0.05;
                EXPECT_NEAR(mean, centre, spread) << "pass " << pass << " channel " << c << " scale " << grid.scale;
            }
        }
    }
}

// srcPM blends the visible part of the input (scaled by maxUV) linearly, exactly at
// texel centres, and repeats its edge texels: the last visible one, never the texture's
// padding beyond it (a sampler would blend half of the next texel in at the edge).
// srcRGB un-premultiplies, black where alpha is not above 1e-4.
TEST_F(ShaderLibrary, InputAccess)
{
    const float texels[] = {
        0.1f,     0.0f, 0.0f, 1.0f,     // x 0
        0.00005f, 0.0f, 0.0f, 0.00008f, // x 1: alpha above 0, below 1e-4
        0.25f,    0.1f, 0.0f, 0.5f,     // x 2: the last visible texel
        0.9f,     0.9f, 0.9f, 1.0f,     // x 3: outside maxUV, never read
    };
    // With nearest filtering the sampler never blends, so a mixed result must come from srcPM
    // itself. At p = 2/3 the position is 2/3 * 0.75 * 4 = 2, the border of texels 1 and 2, and red
    // is (0.00005 + 0.25) / 2 = 0.125025.
    const GLuint input = eval.makeFloatTexture(4, 1, texels, GL_NEAREST);
    ASSERT_NE(input, 0u);
    // With maxUV 0.75, p = (k + 0.5) / 3 is the centre of texel k.
    const std::vector<ExprCase> cases = {
        {"srcPM(vec2(0.5 / 3.0, 0.5) + z)", {0.1f, 0, 0, 1}},
        {"srcPM(vec2(-3.0, 0.5) + z)", {0.1f, 0, 0, 1}},
        {"srcPM(vec2(0.5, 0.5) + z)", {0.00005f, 0, 0, 0.00008f}},
        {"srcPM(vec2(2.5 / 3.0, 0.5) + z)", {0.25f, 0.1f, 0, 0.5f}},
        {"srcPM(vec2(2.0 / 3.0, 0.5) + z)", {0.125025f, 0.05f, 0, 0.25004f}},
        {"srcPM(vec2(5.0, 9.0) + z)", {0.25f, 0.1f, 0, 0.5f}},
        {"vec4(srcRGB(vec2(2.5 / 3.0, 0.5) + z), 0.0)", {0.5f, 0.2f, 0, 0}},
        {"vec4(srcRGB(vec2(0.5, 0.5) + z), 0.0)", {0, 0, 0, 0}},
    };
    ASSERT_TRUE(
        eval.build(shadertest::LibraryProgram(std::string(shadertest::kExprUniforms) + shadertest::ExprBody(cases))))
        << eval.log();
    shadertest::SetExprUniforms(eval);
    // Makes three of the four texels visible; the coordinates and expected values in the cases
    // depend on it.
    eval.setVec2("maxUV", 0.75f, 1.0f);
    eval.bindTexture("inputTexture", 0, input);
    shadertest::ExpectCases(eval, cases);
}

// maskAt in each mode over five input texels: transparent with colour, opaque greys of
// straight luma 0.08, 0.16 and 0.12, and half-transparent white. Person (auto) reads the
// mask field's mask (here 0.1, 0.3, ... across) when the frame has the person matte, and
// the alpha when it has not.
TEST_F(ShaderLibrary, MaskAtModes)
{
    const float texels[] = {
        0.5f,  0.5f, 0.5f,  0.0f,  0.08f, 0.08f, 0.08f, 1.0f, 0.16f, 0.16f,
        0.16f, 1.0f, 0.12f, 0.12f, 0.12f, 1.0f,  0.5f,  0.5f, 0.5f,  0.5f,
    };
    const GLuint input = eval.makeFloatTexture(5, 1, texels, GL_NEAREST);
    ASSERT_NE(input, 0u);
    // Rendered at 5 x 1, each pixel centre falls on the centre of one input texel, so output pixel
    // x is the mask of texel x.
    ASSERT_TRUE(eval.build(
        shadertest::LibraryProgram("void main() { fragColor = vec4(maskAt(gl_FragCoord.xy / vec2(5.0, 1.0))); }\n")))
        << eval.log();
    std::vector<float> fieldTexels;
    for (int x = 0; x < 5; ++x) fieldTexels.insert(fieldTexels.end(), {0.1f + 0.2f * x, 0.0f, 0.0f, 0.0f});
    const GLuint field = eval.makeFloatTexture(5, 1, fieldTexels, GL_NEAREST);
    ASSERT_NE(field, 0u);
    eval.setVec2("maxUV", 1, 1);
    eval.bindTexture("inputTexture", 0, input);
    eval.bindTexture("maskField", 1, field);

    // One setting of the mask uniforms with the mask expected for each input texel, left to right.
    struct Mode {
        const char* name;
        float scope;
        float maskSource;
        float personMatte;
        float want[5];
    };
    // The luma key is a ramp centred on Luma_Key: 0.12 itself gives 0.5, while 0.08 and 0.16 are
    // already at 0 and 1. It uses straight colour, so half-transparent white gives 1, not 0.5.
    // Options 0.6 and 1.6 must act like 1 and 2, so a fractional Mask_Source still selects a mode.
    const Mode kModes[] = {
        {"Full Frame", 0.0f, 1.0f, 0, {1, 1, 1, 1, 1}},
        {"Full Frame over Person (auto)", 0.0f, 2.0f, 1, {1, 1, 1, 1, 1}},
        {"Alpha", 1.0f, 0.0f, 0, {0, 1, 1, 1, 0.5f}},
        {"Luma Key 0.12", 1.0f, 1.0f, 0, {0, 0, 1, 0.5f, 1}},
        {"Luma Key option 0.6", 1.0f, 0.6f, 0, {0, 0, 1, 0.5f, 1}},
        {"Person (auto) with its matte", 1.0f, 2.0f, 1, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}},
        {"Person (auto) option 1.6", 1.0f, 1.6f, 1, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}},
        {"Person (auto) without a matte is the alpha", 1.0f, 2.0f, 0, {0, 1, 1, 1, 0.5f}},
        {"Alpha ignores the matte flag", 1.0f, 0.0f, 1, {0, 1, 1, 1, 0.5f}},
    };
    // Every mode sets all four uniforms, so no row depends on the one before it.
    for (const Mode& mode : kModes) {
        eval.setFloat("Scope", mode.scope);
        eval.setFloat("Mask_Source", mode.maskSource);
        eval.setFloat("fxPersonMatte", mode.personMatte);
        eval.setFloat("Luma_Key", 0.12f);
        const testsupport::FloatImage image = eval.render(5, 1);
        ASSERT_FALSE(image.empty()) << eval.log();
        for (int x = 0; x < 5; ++x) EXPECT_NEAR(image.at(x, 0, 0), mode.want[x], 1e-4f) << mode.name << " texel " << x;
    }
}

// Field access: fieldGrad is the gradient in normalised units of the selected channel;
// a field with b = x and r = 2y has gradients (1, 0) and (0, 2).
TEST_F(ShaderLibrary, FieldAndFieldGradient)
{
    // Unequal sides give different texel steps, 1/32 across and 1/16 down, which fieldGrad has to
    // take into account to return normalised gradients.
    constexpr int kW = 32;
    constexpr int kH = 16;
    std::vector<float> texels(kW * kH * 4);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            float* t = &texels[(y * kW + x) * 4];
            const float u = (x + 0.5f) / kW;
            const float v = (y + 0.5f) / kH;
            // Taken at the texel centre, so linear filtering between centres reproduces 2v
            // exactly. The value reaches 2 * 15.5 / 16 = 1.9375, which needs a texture that does
            // not clamp to 1.
            t[0] = 2.0f * v;
            t[1] = 0.4f;
            t[2] = u;
            t[3] = 0.25f;
        }
    }
    const GLuint mask = eval.makeFloatTexture(kW, kH, texels);
    ASSERT_NE(mask, 0u);
    const std::vector<ExprCase> cases = {
        {"fieldGrad(vec2(0.5, 0.5) + z, 2), fieldGrad(vec2(0.4, 0.6) + z, 0)", {1, 0, 0, 2}, 5e-3f},
        {"fieldGrad(vec2(0.5, 0.5) + z, 1), fieldGrad(vec2(0.5, 0.5) + z, 3)", {0, 0, 0, 0}, 1e-4f},
        {"field(vec2(0.5, 0.25) + z)", {0.5f, 0.4f, 0.5f, 0.25f}, 1e-4f},
        // Outside the image the edge repeats.
        {"field(vec2(-2.0, 7.0) + z)", {2.0f * (kH - 0.5f) / kH, 0.4f, 0.5f / kW, 0.25f}, 1e-4f},
    };
    ASSERT_TRUE(
        eval.build(shadertest::LibraryProgram(std::string(shadertest::kExprUniforms) + shadertest::ExprBody(cases))))
        << eval.log();
    shadertest::SetExprUniforms(eval);
    // Must match the size of the mask texture, as the gradient is scaled by this step.
    eval.setVec2("fieldTexel", 1.0f / kW, 1.0f / kH);
    eval.bindTexture("maskField", 1, mask);
    shadertest::ExpectCases(eval, cases);
}

// Framework texture accessors: echoAt picks the sampler (any index beyond 2 reads the
// oldest), stateCell and preCell fetch the texel under p exactly, physics accessors
// split and scale the physics field.
TEST_F(ShaderLibrary, FrameworkTextureAccessors)
{
    // Red alone identifies the sampler that was read: 0.1 for echoTex0 up to 0.4 for echoTex3.
    GLuint echo[4];
    for (int i = 0; i < 4; ++i) {
        echo[i] = eval.makeSolidTexture(2, 2, 0.1f * (i + 1), 0.0f, 0.0f, 1.0f);
        ASSERT_NE(echo[i], 0u);
    }
    // 4 x 2 memory texture, texel (x, y) = (x, y, 7, 1); linear filtering on purpose.
    std::vector<float> cells(4 * 2 * 4);
    // Each texel stores its own coordinates, so a result names the texel read, and a fraction
    // shows that the sampler blended.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            float* t = &cells[(y * 4 + x) * 4];
            t[0] = static_cast<float>(x);
            t[1] = static_cast<float>(y);
            t[2] = 7.0f;
            t[3] = 1.0f;
        }
    }
    const GLuint state = eval.makeFloatTexture(4, 2, cells);
    const GLuint pre = eval.makeFloatTexture(4, 2, cells);
    const GLuint phys = eval.makeSolidTexture(4, 4, 0.1f, 0.2f, 0.3f, 0.4f);
    const GLuint motion = eval.makeSolidTexture(4, 4, 0.6f, 0.7f, 0.8f, 1.0f);
    ASSERT_TRUE(state && pre && phys && motion);

    const float aspect = 320.0f / 180.0f;
    // stateCell(0.3, 0.6) lands at (1.2, 1.2) in texels and must give the whole cell (1, 1), while
    // stateAt(0.25, 0.25) blends to x = 0.25 * 4 - 0.5 = 0.5. Cells outside the texture clamp to
    // its edge. bodyVelP scales by 1.6 and x also by the aspect, so 0.2 becomes 0.32; inertiaP
    // scales by Inertia, so 0.4 becomes 0.2, whereas inertiaD ignores it. A negative echo index
    // also reads the oldest.
    const std::vector<ExprCase> cases = {
        {"echoAt(0, vec2(0.5) + z).x, echoAt(1, vec2(0.5)).x, echoAt(2, vec2(0.5)).x, echoAt(3, vec2(0.5)).x",
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"echoAt(7, vec2(0.5) + z).x, echoAt(-1, vec2(2.0)).x, 0.0, 0.0", {0.4f, 0.4f, 0, 0}},
        {"stateCell(vec2(0.3, 0.6) + z)", {1, 1, 7, 1}},
        {"stateCell(vec2(2.0, -1.0) + z)", {3, 0, 7, 1}},
        {"preCell(vec2(0.55, 0.2) + z)", {2, 0, 7, 1}},
        {"stateAt(vec2(0.25, 0.25) + z).xy, preAt(vec2(0.5, 0.5) + z).xy", {0.5f, 0, 1.5f, 0.5f}},
        {"bodyVel(vec2(0.5) + z), inertiaD(vec2(3.0) + z)", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"bodyVelP(vec2(0.5) + z), inertiaP(vec2(0.5) + z)", {0.16f * aspect, 0.32f, 0.15f * aspect, 0.2f}},
        {"motionAt(vec2(-1.0) + z)", {0.6f, 0.7f, 0.8f, 1}},
    };
    ASSERT_TRUE(
        eval.build(shadertest::LibraryProgram(std::string(shadertest::kExprUniforms) + shadertest::ExprBody(cases))))
        << eval.log();
    shadertest::SetExprUniforms(eval);
    eval.setVec2("resolution", 320, 180);
    eval.setFloat("Inertia", 0.5f);
    const char* const kEchoNames[] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    // The echoes take units 9 to 12, clear of units 3, 4, 5 and 8 used below; two textures on one
    // unit would displace each other.
    for (int i = 0; i < 4; ++i) eval.bindTexture(kEchoNames[i], 9 + i, echo[i]);
    eval.bindTexture("stateTex", 8, state);
    eval.bindTexture("preTex", 4, pre);
    eval.bindTexture("physField", 5, phys);
    eval.bindTexture("motionField", 3, motion);
    shadertest::ExpectCases(eval, cases);
}

} // namespace
