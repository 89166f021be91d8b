// The 3D relief helpers of the library on the GPU: where vol3D and make3DPM must return
// their input, which way the light falls, the edge tube's extent and the shadow's cap.
#include "GpuTest.h"

#include <array>
#include <functional>

namespace {

using Relief3D = shadertest::GpuTest;
using Texel = std::array<float, 4>;

constexpr int kFieldW = 32;
constexpr int kFieldH = 32;

// A mask field texture from a function of the normalised texel centre.
GLuint MakeField(testsupport::ShaderEval& eval, const std::function<Texel(float u, float v)>& fn)
{
    std::vector<float> texels(kFieldW * kFieldH * 4);
    for (int y = 0; y < kFieldH; ++y) {
        for (int x = 0; x < kFieldW; ++x) {
            const Texel t = fn((x + 0.5f) / kFieldW, (y + 0.5f) / kFieldH);
            for (int c = 0; c < 4; ++c) texels[(y * kFieldW + x) * 4 + c] = t[c];
        }
    }
    return eval.makeFloatTexture(kFieldW, kFieldH, texels);
}

// A person edge along x: mask, soft and wide channels rise by 0.8 per unit of u
// (rising = person to the right), or fall when rising is false.
Texel EdgeX(float u, bool rising)
{
    const float m = 0.5f + 0.8f * (rising ? u - 0.5f : 0.5f - u);
    return {m, m, m, 0.3f};
}

constexpr char kReliefUniforms[] = R"glsl(
uniform vec3 col;
uniform vec4 pm;
uniform vec2 at;
uniform float amt;
uniform vec3 shape; // relief, edge, shadow
uniform vec4 tube;  // width, inset, lumpy, mode
)glsl";

void SetCommon(testsupport::ShaderEval& eval)
{
    eval.setVec2("fieldTexel", 1.0f / kFieldW, 1.0f / kFieldH);
    eval.setVec2("resolution", 64, 64);
    eval.setFloat("time", 0.0f);
    eval.setVec2("maxUV", 1, 1);
}

// Renders the one texel at `at`.
bool Render1(testsupport::ShaderEval& eval, Texel& out)
{
    const testsupport::FloatImage image = eval.render(1, 1);
    if (image.empty()) return false;
    for (int c = 0; c < 4; ++c) out[c] = image.at(0, 0, c);
    return true;
}

TEST_F(Relief3D, Vol3DReturnsItsInputWhereItMust)
{
    const GLuint edge = MakeField(eval, [](float u, float) { return EdgeX(u, true); });
    const GLuint flat = MakeField(eval, [](float, float) { return Texel{1, 1, 1, 0.3f}; });
    // Outside the person: mask and soft mask 0, wide mask and luma still varying.
    const GLuint outside = MakeField(eval, [](float u, float v) { return Texel{0, 0, 0.3f * u, 0.5f * v}; });
    ASSERT_TRUE(edge && flat && outside);
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(std::string(kReliefUniforms) +
                                                      "void main() { fragColor = vec4(vol3D(col, at, amt), 1.0); }\n")))
        << eval.log();
    SetCommon(eval);

    struct Case {
        const char* name;
        GLuint field;
        float amt;
        float tol;
    };
    const Case kCases[] = {
        {"edge, amt 0", edge, 0.0f, 0.0f},
        {"edge, amt 0.001", edge, 0.001f, 0.0f},
        {"flat, amt 0.5", flat, 0.5f, 1e-5f},
        {"flat, amt 1", flat, 1.0f, 1e-5f},
        {"outside the person, amt 1", outside, 1.0f, 0.0f},
    };
    const float colour[3] = {0.7f, 0.35f, 0.1f};
    for (const Case& c : kCases) {
        eval.bindTexture("maskField", 1, c.field);
        eval.setVec3("col", colour[0], colour[1], colour[2]);
        eval.setVec2("at", 0.5f, 0.5f);
        eval.setFloat("amt", c.amt);
        Texel out;
        ASSERT_TRUE(Render1(eval, out)) << eval.log();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], colour[k], c.tol) << c.name << " channel " << k;
    }
}

// The key light comes from the upper left: a slope facing left (person to the right)
// is lit, one facing right is shaded. vol3DPM keeps alpha and works on straight colour.
TEST_F(Relief3D, Vol3DLightsFromTheUpperLeft)
{
    const GLuint leftEdge = MakeField(eval, [](float u, float) { return EdgeX(u, true); });
    const GLuint rightEdge = MakeField(eval, [](float u, float) { return EdgeX(u, false); });
    ASSERT_TRUE(leftEdge && rightEdge);
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(std::string(kReliefUniforms) + R"glsl(
void main()
{
    vec3 straight = vol3D(col, at, amt);
    vec4 p = vol3DPM(pm, at, amt);
    // Difference between vol3DPM and the premultiplied vol3D of the straight colour.
    vec3 viaStraight = vol3D(pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0), at, amt) * pm.a;
    fragColor = vec4(straight.r, p.a, length(p.rgb - viaStraight), 0.0);
}
)glsl")))
        << eval.log();
    SetCommon(eval);
    eval.setVec3("col", 0.5f, 0.5f, 0.5f);
    eval.setVec4("pm", 0.2f, 0.1f, 0.05f, 0.4f);
    eval.setVec2("at", 0.5f, 0.5f);
    eval.setFloat("amt", 1.0f);

    Texel lit;
    Texel shaded;
    eval.bindTexture("maskField", 1, leftEdge);
    ASSERT_TRUE(Render1(eval, lit)) << eval.log();
    eval.bindTexture("maskField", 1, rightEdge);
    ASSERT_TRUE(Render1(eval, shaded)) << eval.log();

    EXPECT_GT(lit[0], 0.5f + 0.03f);
    EXPECT_LT(shaded[0], 0.5f - 0.03f);
    EXPECT_FLOAT_EQ(lit[1], 0.4f);
    EXPECT_FLOAT_EQ(shaded[1], 0.4f);
    EXPECT_LT(lit[2], 1e-6f);
    EXPECT_LT(shaded[2], 1e-6f);

    // A transparent colour stays transparent.
    eval.setVec4("pm", 0.0f, 0.0f, 0.0f, 0.0f);
    Texel clear;
    ASSERT_TRUE(Render1(eval, clear)) << eval.log();
    EXPECT_EQ(clear[1], 0.0f);
}

// The tube lies where the wide mask equals 0.5 + 0.2 inset and is hw = 0.05 + 0.14 width
// wide on each side; beyond that, or with width 0, it is transparent.
TEST_F(Relief3D, RimTubeFollowsTheContour)
{
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(std::string(kReliefUniforms) + R"glsl(
void main()
{
    fragColor = rimTube3(at, tube.x, vec3(0.2, 0.3, 0.4), vec3(0.6, 0.7, 0.8), vec3(1.0), 0.5, tube.y, tube.z);
}
)glsl")))
        << eval.log();
    SetCommon(eval);
    eval.setVec2("at", 0.5f, 0.5f);

    const float width = 0.5f;
    const float inset = 0.35f;
    const float cb = 0.5f + 0.2f * inset;
    const float hw = 0.05f + 0.14f * width;
    struct Case {
        const char* name;
        float wide;
        float width;
        float alphaMin;
        float alphaMax;
    };
    const Case kCases[] = {
        {"on the contour", cb, width, 1.0f, 1.0f},
        {"just inside the half width", cb + 0.95f * hw, width, 0.05f, 0.95f},
        {"beyond the half width", cb - 1.05f * hw, width, 0.0f, 0.0f},
        {"far from the contour", 0.0f, width, 0.0f, 0.0f},
        {"width 0", cb, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : kCases) {
        const GLuint field = MakeField(eval, [&](float, float) { return Texel{1, 1, c.wide, 0.3f}; });
        ASSERT_NE(field, 0u);
        eval.bindTexture("maskField", 1, field);
        eval.setVec4("tube", c.width, inset, 0.0f, 0.0f);
        Texel out;
        ASSERT_TRUE(Render1(eval, out)) << eval.log();
        EXPECT_GE(out[3], c.alphaMin - 1e-5f) << c.name;
        EXPECT_LE(out[3], c.alphaMax + 1e-5f) << c.name;
        if (out[3] == 0.0f) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], 0.0f) << c.name;
        }
    }
}

// make3DPM with relief, edge and shadow at 0 gives back its input over any field and
// body motion; the shadow adds at most 0.9 of the uncovered part; the edge tube covers
// a transparent effect on the contour.
TEST_F(Relief3D, Make3DPM)
{
    const GLuint edge = MakeField(eval, [](float u, float) { return EdgeX(u, true); });
    const GLuint solid = MakeField(eval, [](float, float) { return Texel{1, 1, 1, 0.3f}; });
    const GLuint contour = MakeField(eval, [](float, float) { return Texel{1, 1, 0.5f + 0.2f * 0.35f, 0.3f}; });
    const GLuint moving = eval.makeSolidTexture(4, 4, 0.8f, -0.5f, 0.01f, 0.02f);
    const GLuint input = eval.makeSolidTexture(4, 4, 0.3f, 0.2f, 0.1f, 0.5f);
    ASSERT_TRUE(edge && solid && contour && moving && input);
    ASSERT_TRUE(eval.build(shadertest::LibraryProgram(std::string(kReliefUniforms) +
                                                      "void main() { fragColor = make3DPM(pm, at, shape.x, "
                                                      "shape.y, shape.z); }\n")))
        << eval.log();
    SetCommon(eval);
    eval.bindTexture("physField", 5, moving);
    eval.bindTexture("inputTexture", 0, input);
    eval.setVec2("at", 0.5f, 0.5f);

    struct Case {
        const char* name;
        GLuint field;
        Texel fx;
        float relief, edgeAmt, shadow;
        Texel want;
    };
    const Case kCases[] = {
        {"all off, opaque", edge, {0.6f, 0.3f, 0.1f, 1}, 0, 0, 0, {0.6f, 0.3f, 0.1f, 1}},
        {"all off, half alpha", edge, {0.2f, 0.1f, 0.05f, 0.5f}, 0, 0, 0, {0.2f, 0.1f, 0.05f, 0.5f}},
        {"all off, transparent", edge, {0, 0, 0, 0}, 0, 0, 0, {0, 0, 0, 0}},
        {"shadow under transparent", solid, {0, 0, 0, 0}, 0, 0, 1, {0, 0, 0, 0.9f}},
        {"shadow capped at 0.9", solid, {0, 0, 0, 0}, 0, 0, 3, {0, 0, 0, 0.9f}},
        {"shadow under half alpha", solid, {0.25f, 0.25f, 0.25f, 0.5f}, 0, 0, 1, {0.25f, 0.25f, 0.25f, 0.725f}},
        {"shadow under opaque", solid, {0.4f, 0.5f, 0.6f, 1}, 0, 0, 1, {0.4f, 0.5f, 0.6f, 1}},
    };
    for (const Case& c : kCases) {
        eval.bindTexture("maskField", 1, c.field);
        eval.setVec4("pm", c.fx[0], c.fx[1], c.fx[2], c.fx[3]);
        eval.setVec3("shape", c.relief, c.edgeAmt, c.shadow);
        Texel out;
        ASSERT_TRUE(Render1(eval, out)) << eval.log();
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.want[k], 1e-5f) << c.name << " channel " << k;
    }

    // Relief 0 still adds the edge tube where the wide mask is on the contour.
    eval.bindTexture("maskField", 1, contour);
    eval.setVec4("pm", 0, 0, 0, 0);
    eval.setVec3("shape", 0, 1, 0);
    Texel tubeOn;
    ASSERT_TRUE(Render1(eval, tubeOn)) << eval.log();
    EXPECT_NEAR(tubeOn[3], 1.0f, 1e-5f);
    eval.setVec3("shape", 0, 0, 0);
    Texel tubeOff;
    ASSERT_TRUE(Render1(eval, tubeOff)) << eval.log();
    EXPECT_EQ(tubeOff[3], 0.0f);
}

} // namespace
