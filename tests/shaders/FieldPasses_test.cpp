// The internal pass shaders on tiny inputs: mask field, blurs, stabilisation, motion,
// reveal, body physics, inertia low-pass, inertia probe and tiles, copy and echo capture,
// and the person matte's passes around the segmentation network.
#include "GpuTest.h"
#include "fx/shaders/CopyFS.h"
#include "fx/shaders/EchoCaptureFS.h"
#include "fx/shaders/FieldBlurFS.h"
#include "fx/shaders/FieldStabFS.h"
#include "fx/shaders/FlowSignalFS.h"
#include "fx/shaders/InertiaFS.h"
#include "fx/shaders/InertiaPrograms.h"
#include "fx/shaders/InertiaTilesFS.h"
#include "fx/shaders/InputStabFS.h"
#include "fx/shaders/MaskFieldFS.h"
#include "fx/shaders/MotionFS.h"
#include "fx/shaders/PersonMatteFS.h"
#include "fx/shaders/PhysFS.h"
#include "fx/shaders/RevealFS.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

namespace {

using FieldPasses = shadertest::GpuTest;
using Texel = std::array<float, 4>;
using testsupport::FloatImage;

// Texels are laid out row by row, four floats each, so texel (x, y) starts at float (y * w + x) *
// 4. In a 7 wide picture, texel (3, 3) starts at (21 + 3) * 4 = 96. The rendered images' data is
// indexed the same way in the physics step, which is what lets an output be fed back as an input.
std::vector<float> Fill(int w, int h, const std::function<Texel(int x, int y)>& fn)
{
    // The cast comes first so that the whole product is computed in size_t and not in int.
    std::vector<float> texels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Texel t = fn(x, y);
            for (int c = 0; c < 4; ++c) texels[(static_cast<size_t>(y) * w + x) * 4 + c] = t[c];
        }
    }
    return texels;
}

// Checks with EXPECT, so a wrong channel does not hide the others and the caller goes on to its
// next texel. A channel that is not a number fails too, because its difference is never within the
// tolerance.
void ExpectTexel(const FloatImage& image, int x, int y, const Texel& want, float tol, const std::string& what)
{
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(image.at(x, y, c), want[c], tol) << what << " channel " << c;
}

TEST_F(FieldPasses, EveryPassCompilesAndUsesItsUniforms)
{
    struct Pass {
        const char* name;
        std::string source;
        std::vector<const char*> uniforms;
    };
    const Pass kPasses[] = {
        {"mask",
         fx::shaders::kMaskFieldFS,
         {"inputTexture", "maxUV", "fieldTexel", "maskMode", "lumaKey", "personMatte", "personKeyed"}},
        {"network input", fx::shaders::kNetworkInputFS, {"inputTexture", "maxUV"}},
        {"keyed share", fx::shaders::kKeyedShareFS, {"tensorTex"}},
        {"matte colour sums", fx::shaders::kMatteColourSumsFS, {"matteTex", "guideTex"}},
        {"matte colour model", fx::shaders::kMatteColourModelFS, {"personSums", "allSums"}},
        {"matte upsampling and steadying",
         fx::shaders::kMatteUpsampleSteadyFS,
         {"matteTex", "personTex", "restTex", "inputTexture", "maxUV", "fieldTexel", "prevTex", "amin", "warm"}},
        {"blur across", fx::shaders::kFieldBlurAcrossFS, {"src", "dir"}},
        {"blur up", fx::shaders::kFieldBlurUpFS, {"src", "keptTex", "dir"}},
        {"motion", fx::shaders::kMotionFS, {"inputTexture", "prevTex", "maxUV", "fieldTexel", "sens", "decay", "warm"}},
        {"flow signal", fx::shaders::kFlowSignalFS, {"fieldTex", "physTex", "physVTex", "stepRows"}},
        {"physics",
         fx::shaders::kPhysFS,
         {"fieldTex", "physTex", "physVTex", "signalTex", "neighbourTex", "fieldTexel", "dt", "warm", "inertia"}},
        {"input stabilisation", fx::shaders::kInputStabFS, {"inputTexture", "prevTex", "amin", "warm"}},
        {"field stabilisation", fx::shaders::kFieldStabFS, {"curTex", "prevTex", "amin", "warm"}},
        {"inertia", fx::shaders::kInertiaFS, {"physTex", "aspYX"}},
        {"inertia probe", fx::shaders::InertiaProbeSource(), {"displacementTex"}},
        {"inertia blocks", fx::shaders::InertiaBlocksSource(), {"displacementTex"}},
        {"inertia tiles", fx::shaders::kInertiaTilesFS, {"blockTex", "fieldSize", "tileCount", "reach"}},
        {"reveal", fx::shaders::kRevealFS, {"curTex", "prevTex", "histTex", "texel", "thr", "decay", "warm"}},
        {"copy", fx::shaders::kCopyFS, {"src"}},
        {"echo capture", fx::shaders::kEchoCaptureFS, {"inputTexture", "maxUV"}},
    };
    for (const Pass& pass : kPasses) {
        EXPECT_EQ(pass.source.rfind("#version 410 core\n", 0), 0u) << pass.name;
        ASSERT_TRUE(eval.build(pass.source)) << pass.name << ": " << eval.log();
        for (const char* uniform : pass.uniforms) {
            EXPECT_GE(glGetUniformLocation(eval.program(), uniform), 0) << pass.name << " uniform " << uniform;
        }
    }
}

// Mask pass on uniform inputs: every field texel sees the same four taps.
TEST_F(FieldPasses, MaskModes)
{
    ASSERT_TRUE(eval.build(fx::shaders::kMaskFieldFS)) << eval.log();
    eval.setVec2("maxUV", 1, 1);
    // One field texel is half the picture on each axis, matching the 2 x 2 render below.
    eval.setVec2("fieldTexel", 0.5f, 0.5f);
    struct Case {
        const char* name;
        Texel input;
        float mode;
        float key;
        float wantMask;
        float wantLuma;
    };
    // The mode is a float split into ranges: 0.4 still acts as alpha, 0.6 as luma key, 1.5 as full
    // frame. Colours are premultiplied and the key compares the luma divided by alpha: half white
    // has 0.5 / 0.5 = 1, above the key 0.9, so the mask is 1 while the stored luma stays 0.5.
    // Around the key 0.3, grey 0.25, 0.3 and 0.35 give 0, 0.5 and 1.
    const Case kCases[] = {
        {"transparent, alpha", {0, 0, 0, 0}, 0, 0.3f, 0, 0},
        {"transparent, luma key", {0, 0, 0, 0}, 1, 0.3f, 0, 0},
        {"transparent, full frame", {0, 0, 0, 0}, 2, 0.3f, 1, 0},
        {"grey at the key", {0.3f, 0.3f, 0.3f, 1}, 1, 0.3f, 0.5f, 0.3f},
        {"grey above the band", {0.35f, 0.35f, 0.35f, 1}, 1, 0.3f, 1, 0.35f},
        {"grey below the band", {0.25f, 0.25f, 0.25f, 1}, 1, 0.3f, 0, 0.25f},
        {"transparent never keys", {0.5f, 0.5f, 0.5f, 0.00005f}, 1, -0.1f, 0, 0},
        {"opaque black keys below 0", {0, 0, 0, 1}, 1, -0.1f, 1, 0},
        {"half white, mode 0.4", {0.5f, 0.5f, 0.5f, 0.5f}, 0.4f, 0.9f, 0.5f, 0.5f},
        {"half white, mode 0.6", {0.5f, 0.5f, 0.5f, 0.5f}, 0.6f, 0.9f, 1, 0.5f},
        {"half grey, mode 1.5", {0.1f, 0.1f, 0.1f, 0.5f}, 1.5f, 0.9f, 1, 0.1f},
        {"half grey, luma x alpha", {0.2f, 0.2f, 0.2f, 0.5f}, 0, 0.5f, 0.5f, 0.2f},
    };
    for (const Case& c : kCases) {
        const GLuint input = eval.makeSolidTexture(8, 8, c.input[0], c.input[1], c.input[2], c.input[3]);
        ASSERT_NE(input, 0u);
        eval.bindTexture("inputTexture", 0, input);
        eval.setFloat("maskMode", c.mode);
        eval.setFloat("lumaKey", c.key);
        const FloatImage image = eval.render(2, 2);
        ASSERT_FALSE(image.empty()) << eval.log();
        // Blue and alpha are expected to be 0: this pass fills r with the mask and g with the
        // luma, and the blurs use the other two channels later.
        ExpectTexel(image, 1, 1, {c.wantMask, c.wantLuma, 0, 0}, 1e-4f, c.name);
    }
}

// Mode 3: the person matte, or as far as the picture is keyed (the keyed weight), the
// taps' alpha; the luma channel as in every mode.
TEST_F(FieldPasses, MaskPersonMatteMode)
{
    ASSERT_TRUE(eval.build(fx::shaders::kMaskFieldFS)) << eval.log();
    eval.setVec2("maxUV", 1, 1);
    eval.setVec2("fieldTexel", 0.5f, 0.5f);
    eval.setFloat("maskMode", 3);
    struct Case {
        const char* name;
        float matte, keyed, alpha;
        float wantMask;
    };
    const Case kCases[] = {
        {"opaque picture: the matte", 0.7f, 0, 1, 0.7f},        {"keyed picture: its alpha", 0.7f, 1, 0.25f, 0.25f},
        {"half keyed: halfway", 0.8f, 0.5f, 0.2f, 0.5f},        {"no person, opaque", 0, 0, 1, 0},
        {"a matte out of range is held to 0 .. 1", 3, 0, 1, 1},
    };
    for (const Case& c : kCases) {
        const GLuint input = eval.makeSolidTexture(8, 8, 0.4f * c.alpha, 0.4f * c.alpha, 0.4f * c.alpha, c.alpha);
        const GLuint matte = eval.makeSolidTexture(2, 2, c.matte, 0, 0, 1);
        const GLuint keyed = eval.makeSolidTexture(1, 1, c.keyed, 0, 0, 1);
        ASSERT_TRUE(input && matte && keyed);
        eval.bindTexture("inputTexture", 0, input);
        eval.bindTexture("personMatte", 1, matte);
        eval.bindTexture("personKeyed", 2, keyed);
        const FloatImage image = eval.render(2, 2);
        ASSERT_FALSE(image.empty()) << eval.log();
        ExpectTexel(image, 1, 1, {c.wantMask, 0.4f * c.alpha, 0, 0}, 1e-4f, c.name);
    }
}

// The network input: each tensor texel one bilinear tap of the visible picture at its
// centre, premultiplied colour as it is (the picture over black), held to 0 .. 1.
TEST_F(FieldPasses, NetworkInputStretchesTheVisiblePicture)
{
    // 8 x 4 input whose visible part is the left 4 x 2 (maxUV 0.5): columns of 0.2, 0.4,
    // 0.6, 0.8 grey, the second column half transparent; beyond it opaque red.
    const std::vector<float> texels = Fill(8, 4, [](int x, int y) {
        if (x >= 4 || y >= 2) return Texel{1, 0, 0, 1};
        const float v = 0.2f * (x + 1);
        return x == 1 ? Texel{v * 0.5f, v * 0.5f, v * 0.5f, 0.5f} : Texel{v, v, v, 1};
    });
    const GLuint input = eval.makeFloatTexture(8, 4, texels, GL_LINEAR);
    ASSERT_NE(input, 0u);
    ASSERT_TRUE(eval.build(fx::shaders::kNetworkInputFS)) << eval.log();
    eval.bindTexture("inputTexture", 0, input);
    eval.setVec2("maxUV", 0.5f, 0.5f);
    // A 2 x 1 tensor: each texel the mean of two columns (its centre falls between them).
    const FloatImage image = eval.render(2, 1);
    ASSERT_FALSE(image.empty()) << eval.log();
    ExpectTexel(image, 0, 0, {0.5f * (0.2f + 0.2f), 0.2f, 0.2f, 0.75f}, 1e-4f, "left");
    ExpectTexel(image, 1, 0, {0.7f, 0.7f, 0.7f, 1.0f}, 1e-4f, "right");
    const GLuint bright = eval.makeSolidTexture(4, 4, 2.0f, -1.0f, 0.5f, 1.5f);
    eval.bindTexture("inputTexture", 0, bright);
    eval.setVec2("maxUV", 1, 1);
    const FloatImage held = eval.render(1, 1);
    ExpectTexel(held, 0, 0, {1, 0, 0.5f, 1}, 1e-4f, "out of range");
}

// The keyed weight from the share of a 64 x 64 grid with alpha below 0.5 inside the box
// around its opaque cells: none up to half a percent, all from two percent; bars around
// an opaque picture are no key, a picture with nothing opaque is keyed.
TEST_F(FieldPasses, KeyedShare)
{
    ASSERT_TRUE(eval.build(fx::shaders::kKeyedShareFS)) << eval.log();
    const auto firstTexels = [](int count) { return [count](int x, int y) { return y * 64 + x < count; }; };
    struct Case {
        const char* name;
        std::function<bool(int, int)> keyed; // the texels of the 64 x 64 tensor with `alpha`
        float alpha;
        float wantShare, wantWeight;
    };
    const Case kCases[] = {
        {"opaque", firstTexels(0), 0, 0, 0},
        {"a stray transparent texel", firstTexels(1), 0, 1 / 4096.0f, 0},
        {"a quarter of a percent", firstTexels(10), 0, 10 / 4096.0f, 0},
        // 51 / 4096 is a little below 1.25 %, where the weight is 0.5.
        {"near 1.25 percent: about halfway", firstTexels(51), 0.0f, 51 / 4096.0f, 0.4951f},
        {"keyed background around an opaque disc",
         [](int x, int y) { return (x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) > 400; }, 0, 0.0f, 1},
        {"a keyed half, cut on the diagonal", [](int x, int y) { return x > y; }, 0, 2016 / 4096.0f, 1},
        {"bars at the sides", [](int x, int) { return x < 8 || x >= 56; }, 0, 0, 0},
        {"bars at the top and bottom", [](int, int y) { return y < 12 || y >= 52; }, 0, 0, 0},
        {"nothing opaque", firstTexels(4096), 0, 1, 1},
        {"alpha 0.6 is not keyed", firstTexels(4096), 0.6f, 0, 0},
    };
    for (const Case& c : kCases) {
        const std::vector<float> texels = Fill(64, 64, [&](int x, int y) {
            return c.keyed(x, y) ? Texel{0, 0, 0, c.alpha} : Texel{0.5f, 0.5f, 0.5f, 1};
        });
        const GLuint tensor = eval.makeFloatTexture(64, 64, texels, GL_NEAREST);
        ASSERT_NE(tensor, 0u);
        eval.bindTexture("tensorTex", 0, tensor);
        const FloatImage image = eval.render(1, 1);
        ASSERT_FALSE(image.empty()) << eval.log();
        if (c.wantShare > 0.0f || c.wantWeight == 0.0f)
            EXPECT_NEAR(image.at(0, 0, 1), c.wantShare, 1e-5f) << c.name;
        else
            EXPECT_GT(image.at(0, 0, 1), 0.02f) << c.name;
        EXPECT_NEAR(image.at(0, 0, 0), c.wantWeight, 1e-3f) << c.name;
    }
}

// Steadying, in the upsampling draw: a still picture damps the matte's change to amin of
// it, a change of the picture's colour or a wholesale change of the matte is taken at
// once; warm-up takes the current value. The current value is the upsampled one: a flat
// matte of a flat colour model that is certain (mean matte 1) stays the network's.
TEST_F(FieldPasses, MatteSteadying)
{
    ASSERT_TRUE(eval.build(fx::shaders::kMatteUpsampleSteadyFS)) << eval.log();
    struct Case {
        const char* name;
        Texel current, previous;
        float warm;
        float wantMatte;
    };
    const float amin = 0.4f;
    const Case kCases[] = {
        {"still picture, flicker", {0.6f, 0.3f, 0.3f, 0.3f}, {0.2f, 0.3f, 0.3f, 0.3f}, 1, 0.2f + amin * 0.4f},
        {"still picture, sensor noise", {0.6f, 0.31f, 0.29f, 0.3f}, {0.2f, 0.3f, 0.3f, 0.3f}, 1, 0.2f + amin * 0.4f},
        {"the colour changed", {0.6f, 0.6f, 0.3f, 0.3f}, {0.2f, 0.3f, 0.3f, 0.3f}, 1, 0.6f},
        {"the matte changed wholesale", {1.0f, 0.3f, 0.3f, 0.3f}, {0.0f, 0.3f, 0.3f, 0.3f}, 1, 1.0f},
        {"warming up", {0.6f, 0.3f, 0.3f, 0.3f}, {0.2f, 0.3f, 0.3f, 0.3f}, 0, 0.6f},
    };
    eval.setFloat("amin", amin);
    for (const Case& c : kCases) {
        const GLuint matte = eval.makeSolidTexture(2, 2, c.current[0], 0, 0, 1);
        const GLuint picture = eval.makeSolidTexture(4, 4, c.current[1], c.current[2], c.current[3], 1);
        const GLuint person = eval.makeSolidTexture(2, 2, 0.9f, 0.1f, 0.1f, 1);
        const GLuint rest = eval.makeSolidTexture(2, 2, 0.1f, 0.1f, 0.9f, 1);
        const GLuint previous = eval.makeSolidTexture(2, 2, c.previous[0], c.previous[1], c.previous[2], c.previous[3]);
        eval.bindTexture("matteTex", 0, matte);
        eval.bindTexture("personTex", 1, person);
        eval.bindTexture("restTex", 2, rest);
        eval.bindTexture("inputTexture", 3, picture);
        eval.bindTexture("prevTex", 4, previous);
        eval.setVec2("maxUV", 1.0f, 1.0f);
        eval.setVec2("fieldTexel", 0.5f, 0.5f);
        eval.setFloat("warm", c.warm);
        const FloatImage image = eval.render(2, 2);
        ASSERT_FALSE(image.empty()) << eval.log();
        ExpectTexel(image, 1, 1, {c.wantMatte, c.current[1], c.current[2], c.current[3]}, 1e-4f, c.name);
    }
}

// Four taps in a 2 x 2 pattern inside each field texel, read within maxUV only.
TEST_F(FieldPasses, MaskTapsStayInsideTheVisibleImage)
{
    // 8 x 4 input, visible part 4 x 2 (maxUV 0.5): only texel (0, 0) is person there;
    // everything outside the visible part is opaque white and must never be read.
    const std::vector<float> texels = Fill(8, 4, [](int x, int y) {
        // The white area is the trap: a tap that strays past x = 3 or y = 1 would raise both the
        // mask and the luma of a field texel.
        if (x >= 4 || y >= 2) return Texel{1, 1, 1, 1};
        return (x == 0 && y == 0) ? Texel{0.8f, 0.8f, 0.8f, 1} : Texel{0, 0, 0, 0};
    });
    // Nearest filtering makes each tap read one whole texel; linear filtering could mix in white
    // across the edge of the visible part.
    const GLuint input = eval.makeFloatTexture(8, 4, texels, GL_NEAREST);
    ASSERT_NE(input, 0u);
    ASSERT_TRUE(eval.build(fx::shaders::kMaskFieldFS)) << eval.log();
    eval.bindTexture("inputTexture", 0, input);
    eval.setVec2("maxUV", 0.5f, 0.5f);
    // The field is 2 x 1 over the visible 4 x 2 texels, so one field texel covers 2 x 2 input
    // texels, one for each of its four taps.
    eval.setVec2("fieldTexel", 0.5f, 1.0f);
    eval.setFloat("maskMode", 0);
    eval.setFloat("lumaKey", 0.1f);
    const FloatImage image = eval.render(2, 1);
    ASSERT_FALSE(image.empty()) << eval.log();
    // One tap of four hits the person texel: mask 1 / 4 = 0.25, luma 0.8 / 4 = 0.2. The second
    // field texel covers x = 2 and 3, where everything is transparent.
    ExpectTexel(image, 0, 0, {0.25f, 0.2f, 0, 0}, 1e-5f, "field texel 0");
    ExpectTexel(image, 1, 0, {0, 0, 0, 0}, 1e-5f, "field texel 1");
}

// A second program's objects, deleted at the end of the test however it ends.
struct ReleasedAtEnd {
    // A reference, so the evaluator must be declared before this object. Locals are destroyed in
    // reverse order, so release() then runs while the evaluator still exists, also when an ASSERT
    // returns early.
    testsupport::ShaderEval& eval;
    ~ReleasedAtEnd() { eval.release(); }
};

// The mask pass's output (r mask, g luma) blurred across, then up, as the mask field
// pass draws it: r mask, g small blur, b large blur, a luma.
FloatImage BlurField(testsupport::ShaderEval& across, testsupport::ShaderEval& up, int w, int h,
                     const std::vector<float>& maskAndLuma)
{
    // Two programs are used because the passes differ in source and inputs. The first pass's two
    // targets are read back and uploaded again as textures for the second. Every failure caught
    // here returns an empty image, so callers must test for that before reading texels.
    const GLuint field = across.makeFloatTexture(w, h, maskAndLuma);
    if (!field || !across.build(fx::shaders::kFieldBlurAcrossFS)) return {};
    across.bindTexture("src", 0, field);
    // The step is one texel along x, 1 / w in texture coordinates; the second pass steps 1 / h
    // along y. Swapping them would step by the wrong length whenever w and h differ.
    across.setVec2("dir", 1.0f / w, 0);
    const std::vector<FloatImage> first = across.renderTargets(w, h, 2);
    if (first.size() != 2 || !up.build(fx::shaders::kFieldBlurUpFS)) return {};
    up.bindTexture("src", 0, up.makeFloatTexture(w, h, first[0].data));
    // The second target of the first pass goes around the vertical blur's src input and arrives as
    // a texture of its own, keptTex.
    up.bindTexture("keptTex", 1, up.makeFloatTexture(w, h, first[1].data));
    up.setVec2("dir", 0, 1.0f / h);
    return up.render(w, h);
}

// A single person texel spreads into g over +-4 texels and into b over +-21 texels on
// each axis; the mask and luma pass through into r and a; both blurs keep the total mass.
TEST_F(FieldPasses, BlurSpreadsAnImpulse)
{
    // With the impulse at 24 of 48, a reach of 21 covers texels 3 to 45 and stays clear of the
    // borders. Otherwise edge handling would change the total mass checked at the end.
    constexpr int kN = 48;
    constexpr int kC = 24;
    testsupport::ShaderEval up;
    const ReleasedAtEnd released{up};
    const FloatImage image = BlurField(eval, up, kN, kN, Fill(kN, kN, [](int x, int y) {
                                           return Texel{(x == kC && y == kC) ? 1.0f : 0.0f, 0.7f, 0, 0};
                                       }));
    ASSERT_FALSE(image.empty()) << eval.log() << up.log();

    // Double sums, so that rounding over the 2304 texels stays far below the tolerance of 1e-4.
    double sumG = 0.0;
    double sumB = 0.0;
    for (int y = 0; y < kN; ++y) {
        for (int x = 0; x < kN; ++x) {
            const int dx = std::abs(x - kC);
            const int dy = std::abs(y - kC);
            const float r = image.at(x, y, 0);
            const float g = image.at(x, y, 1);
            const float b = image.at(x, y, 2);
            EXPECT_NEAR(r, (dx == 0 && dy == 0) ? 1.0f : 0.0f, 1e-6f) << x << "," << y;
            EXPECT_NEAR(image.at(x, y, 3), 0.7f, 1e-6f) << x << "," << y;
            // An upper limit on the reach, tested per axis: the blur runs across and then up, so
            // its footprint is a square and not a disc.
            if (dx > 4 || dy > 4) {
                EXPECT_NEAR(g, 0.0f, 1e-5f) << "g at " << x << "," << y;
            }
            if (dx > 21 || dy > 21) {
                EXPECT_NEAR(b, 0.0f, 1e-5f) << "b at " << x << "," << y;
            }
            sumG += g;
            sumB += b;
        }
    }
    // The matching lower limit: the outermost corners, (28, 20) for the small blur and (3, 45) for
    // the large one, must still get something. A corner's weight is the product of two tail
    // weights, hence the tiny bounds.
    EXPECT_GT(image.at(kC + 4, kC - 4, 1), 1e-4f);
    EXPECT_GT(image.at(kC - 21, kC + 21, 2), 1e-6f);
    EXPECT_GT(image.at(kC, kC, 1), image.at(kC + 1, kC, 1));
    EXPECT_NEAR(sumG, 1.0, 1e-4);
    EXPECT_NEAR(sumB, 1.0, 1e-4);
}

// A field that is person everywhere stays 1 in g and b up to the borders.
TEST_F(FieldPasses, BlurDoesNotDarkenBorders)
{
    testsupport::ShaderEval up;
    const ReleasedAtEnd released{up};
    // At 16 x 8 the picture is smaller than the large blur's reach of 21 texels, so taps fall
    // outside it from every texel. If those counted as 0, b would drop below 1 all over the
    // picture, not just near the edge.
    const FloatImage image = BlurField(eval, up, 16, 8, Fill(16, 8, [](int, int) { return Texel{1, 0.4f, 0, 0}; }));
    ASSERT_FALSE(image.empty()) << eval.log() << up.log();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) ExpectTexel(image, x, y, {1, 1, 1, 0.4f}, 1e-5f, "border");
    }
}

// Full frame: every mask texel is 1. The one-tap shortcut draws the field the whole blur
// draws, to the bit: both blurs exactly 1, the mask and the luma resampled alike.
TEST_F(FieldPasses, FullFrameBlurShortcutDrawsTheWholeBlursField)
{
    constexpr int kW = 40, kH = 24;
    // The luma waves between 0.1 and 0.9 on both axes, so a shift or a different resampling in the
    // shortcut would show up in the last channel.
    const std::vector<float> field = Fill(kW, kH, [](int x, int y) {
        return Texel{1.0f, 0.5f + 0.4f * std::sin(0.7f * x) * std::cos(0.5f * y), 0, 0};
    });
    testsupport::ShaderEval up;
    const ReleasedAtEnd released{up};
    // The result is held in main memory, so it survives both evaluators being rebuilt with the
    // shortcut programs below.
    const FloatImage whole = BlurField(eval, up, kW, kH, field);
    ASSERT_FALSE(whole.empty()) << eval.log() << up.log();

    ASSERT_TRUE(eval.build(fx::shaders::kFieldBlurAcrossFullFrameFS)) << eval.log();
    eval.bindTexture("src", 0, eval.makeFloatTexture(kW, kH, field));
    const std::vector<FloatImage> across = eval.renderTargets(kW, kH, 2);
    ASSERT_EQ(across.size(), 2u) << eval.log();
    ASSERT_TRUE(up.build(fx::shaders::kFieldBlurUpFullFrameFS)) << up.log();
    // The shortcut's upward pass gets the kept target alone: there is neither a src texture nor a
    // dir to set.
    up.bindTexture("keptTex", 1, up.makeFloatTexture(kW, kH, across[1].data));
    const FloatImage shortcut = up.render(kW, kH);
    ASSERT_FALSE(shortcut.empty()) << up.log();

    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Checked without tolerance, as the shortcut can match to the bit only if the full
            // blur's weights add up to exactly 1 in float. ASSERT stops at the first bad texel
            // instead of reporting up to 960.
            ASSERT_EQ(whole.at(x, y, 1), 1.0f) << x << "," << y;
            ASSERT_EQ(whole.at(x, y, 2), 1.0f) << x << "," << y;
        }
    }
    // Compares all 3840 floats with no tolerance, so the mask and luma are covered along with the
    // two blurs.
    EXPECT_EQ(shortcut.data, whole.data);
}

// One blend of two uniform pictures. The weight amin applies to small changes, and warm 0 marks
// the warm-up, in which prev is not blended in; warm 1 is normal running.
struct BlendCase {
    const char* name;
    Texel cur;
    Texel prev;
    float amin;
    float warm;
    Texel want;
};

// Serves both stabilisation passes, which differ in the name of the current picture's sampler; the
// other uniform names are shared. A failed ASSERT in here leaves this helper and not the calling
// test, so callers should do nothing after it that relies on success.
void RunBlendCases(testsupport::ShaderEval& eval, const char* source, const char* curName,
                   const std::vector<BlendCase>& cases)
{
    ASSERT_TRUE(eval.build(source)) << eval.log();
    for (const BlendCase& c : cases) {
        const GLuint cur = eval.makeSolidTexture(4, 4, c.cur[0], c.cur[1], c.cur[2], c.cur[3]);
        const GLuint prev = eval.makeSolidTexture(4, 4, c.prev[0], c.prev[1], c.prev[2], c.prev[3]);
        ASSERT_TRUE(cur && prev);
        eval.bindTexture(curName, 0, cur);
        eval.bindTexture("prevTex", 1, prev);
        eval.setFloat("amin", c.amin);
        eval.setFloat("warm", c.warm);
        const FloatImage image = eval.render(4, 4);
        ASSERT_FALSE(image.empty()) << eval.log();
        ExpectTexel(image, 2, 1, c.want, 1e-5f, c.name);
    }
}

// Small differences move by amin, differences of 0.35 or more are taken at once, per
// channel; warm-up and amin 1 pass the current field through.
TEST_F(FieldPasses, FieldStabilisation)
{
    // Traced for the first case: 0.5 from 0 is a step of at least 0.35 and is taken whole; 0.05
    // from 0 gives 0.28 * 0.05 = 0.014; 0.9 from 0.88 gives 0.88 + 0.28 * 0.02 = 0.8856; 0.35 from
    // 0.7 differs by the limit itself and is taken whole.
    RunBlendCases(
        eval, fx::shaders::kFieldStabFS, "curTex",
        {
            {"per channel", {0.5f, 0.05f, 0.9f, 0.35f}, {0, 0, 0.88f, 0.7f}, 0.28f, 1, {0.5f, 0.014f, 0.8856f, 0.35f}},
            {"warm-up", {0.5f, 0.05f, 0.9f, 0.35f}, {0, 0, 0.88f, 0.7f}, 0.28f, 0, {0.5f, 0.05f, 0.9f, 0.35f}},
            {"amin 1", {0.3f, 0.31f, 0.32f, 0.33f}, {0.31f, 0.3f, 0.3f, 0.3f}, 1, 1, {0.3f, 0.31f, 0.32f, 0.33f}},
        });
}

// Alpha steps are taken at once, flicker moves by amin; the colour is this frame's where
// it has alpha and the previous one where it has almost none.
TEST_F(FieldPasses, InputStabilisation)
{
    // Alpha is blended first and the colour is scaled to it. Flicker up: alpha 0.5 + 0.28 * 0.05 =
    // 0.514, and the straight colour (1, 0.8, 0.6) times 0.514 gives the wanted rgb. In the small
    // fade alpha is 0.72 * 0.05 = 0.036 and the straight colour comes from the previous frame. The
    // faint warm-up case borrows that colour as well, but keeps this frame's alpha of 0.01.
    RunBlendCases(eval, fx::shaders::kInputStabFS, "inputTexture",
                  {
                      {"alpha step 0 to 1", {0.3f, 0.6f, 0.9f, 1}, {0, 0, 0, 0}, 0.28f, 1, {0.3f, 0.6f, 0.9f, 1}},
                      {"flicker up",
                       {0.55f, 0.44f, 0.33f, 0.55f},
                       {0.5f, 0.4f, 0.3f, 0.5f},
                       0.28f,
                       1,
                       {0.514f, 0.4112f, 0.3084f, 0.514f}},
                      {"flicker down",
                       {0.45f, 0.36f, 0.27f, 0.45f},
                       {0.5f, 0.4f, 0.3f, 0.5f},
                       0.28f,
                       1,
                       {0.486f, 0.3888f, 0.2916f, 0.486f}},
                      {"small fade keeps colour",
                       {0, 0, 0, 0},
                       {0.05f, 0.04f, 0.03f, 0.05f},
                       0.28f,
                       1,
                       {0.036f, 0.0288f, 0.0216f, 0.036f}},
                      {"large drop at once", {0, 0, 0, 0}, {0.5f, 0.4f, 0.3f, 0.5f}, 0.28f, 1, {0, 0, 0, 0}},
                      {"warm-up takes the input",
                       {0.55f, 0.44f, 0.33f, 0.55f},
                       {0.5f, 0.4f, 0.3f, 0.5f},
                       0.28f,
                       0,
                       {0.55f, 0.44f, 0.33f, 0.55f}},
                      {"warm-up fills faint colour",
                       {0.001f, 0.001f, 0.001f, 0.01f},
                       {0.5f, 0.4f, 0.3f, 0.5f},
                       0.28f,
                       0,
                       {0.01f, 0.008f, 0.006f, 0.01f}},
                      {"nothing anywhere", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.28f, 1, {0, 0, 0, 0}},
                  });
}

// The mask and motion passes read an 8-bit picture between its texels in full float
// precision (a sampler may blend in 8 bits: 0.7 of the way from 0 to 255 then comes out
// as 178/255 or 179/255), and a tap beyond the last visible texel takes that texel, not
// what lies beyond it in the texture. White texels: alpha and luma are the same number.
TEST_F(FieldPasses, PictureTapsAreExactBilinearInsideTheVisiblePart)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> alphas; // one row; a white texel of this alpha each
        float maxU;
        float fieldTexelX; // a tap 1/4 of it each side of the one field texel's centre
        float want;
    };
    const Case kCases[] = {
        // Taps at texel coordinates 0.7 and 1.3: alphas 0.7 and 1.
        {"between texels", {0, 255, 255}, 1.0f, 0.4f, 0.85f},
        // Visible texels 0 and 1 of four; taps at -1/3 (texel 0) and 4/3 (held to texel 1,
        // where the texture would blend in a third of the opaque texel 2).
        {"beyond the visible part", {255, 0, 255, 255}, 0.5f, 5.0f / 3.0f, 0.5f},
    };
    struct Pass {
        const std::string& source;
        int channel;
    };
    const Pass kPasses[] = {{fx::shaders::kMaskFieldFS, 0}, {fx::shaders::kMotionFS, 2}};
    for (const Pass& pass : kPasses) {
        ASSERT_TRUE(eval.build(pass.source)) << eval.log();
        const GLuint prev = eval.makeSolidTexture(1, 1, 0, 0, 0, 1);
        ASSERT_NE(prev, 0u);
        eval.bindTexture("prevTex", 1, prev);
        eval.setFloat("maskMode", 0);
        eval.setFloat("warm", 0);
        for (const Case& c : kCases) {
            std::vector<std::uint8_t> texels;
            for (std::uint8_t a : c.alphas) texels.insert(texels.end(), {a, a, a, a});
            const GLuint input = eval.makeRgba8Texture(static_cast<int>(c.alphas.size()), 1, texels.data());
            ASSERT_NE(input, 0u);
            eval.bindTexture("inputTexture", 0, input);
            eval.setVec2("maxUV", c.maxU, 1);
            eval.setVec2("fieldTexel", c.fieldTexelX, 0.5f);
            const FloatImage image = eval.render(1, 1);
            ASSERT_FALSE(image.empty()) << eval.log();
            EXPECT_NEAR(image.at(0, 0, pass.channel), c.want, 1e-5f) << c.name << ", channel " << pass.channel;
        }
    }
}

// Motion pass on uniform inputs, then the trail's diffusion from a single texel.
TEST_F(FieldPasses, MotionField)
{
    ASSERT_TRUE(eval.build(fx::shaders::kMotionFS)) << eval.log();
    eval.setVec2("maxUV", 1, 1);
    eval.setVec2("fieldTexel", 0.25f, 0.25f);
    eval.setFloat("decay", 0.9f);
    struct Case {
        const char* name;
        Texel input;
        Texel prev;
        float sens;
        float warm;
        Texel want;
    };
    // Output channels are r trail, g raw motion, b luma, a 1. In the first case the stored luma
    // equals the new one, so raw motion is 0 and the trail fades to 0.8 * 0.9 = 0.72; the old g of
    // 0.3 is not carried over. A luma change of 0.1 counts at sens 1 but not at sens 0. In the
    // last case the luma is taken as stored, 0.2; dividing by alpha would give 0.4 and report
    // motion.
    const Case kCases[] = {
        {"still picture fades the trail", {0.4f, 0.4f, 0.4f, 1}, {0.8f, 0.3f, 0.4f, 1}, 0.5f, 1, {0.72f, 0, 0.4f, 1}},
        {"change counts", {0.4f, 0.4f, 0.4f, 1}, {0, 0, 0, 1}, 1, 1, {1, 1, 0.4f, 1}},
        {"no raw motion in warm-up", {0.4f, 0.4f, 0.4f, 1}, {0, 0, 0, 1}, 1, 0, {0, 0, 0.4f, 1}},
        {"below the threshold at sens 0", {0.1f, 0.1f, 0.1f, 1}, {0, 0, 0, 1}, 0, 1, {0, 0, 0.1f, 1}},
        {"above it at sens 1", {0.1f, 0.1f, 0.1f, 1}, {0, 0, 0, 1}, 1, 1, {1, 1, 0.1f, 1}},
        {"luma of the stored colour", {0.2f, 0.2f, 0.2f, 0.5f}, {0, 0, 0.2f, 1}, 1, 1, {0, 0, 0.2f, 1}},
    };
    for (const Case& c : kCases) {
        const GLuint input = eval.makeSolidTexture(8, 8, c.input[0], c.input[1], c.input[2], c.input[3]);
        const GLuint prev = eval.makeSolidTexture(4, 4, c.prev[0], c.prev[1], c.prev[2], c.prev[3]);
        ASSERT_TRUE(input && prev);
        eval.bindTexture("inputTexture", 0, input);
        eval.bindTexture("prevTex", 1, prev);
        eval.setFloat("sens", c.sens);
        eval.setFloat("warm", c.warm);
        const FloatImage image = eval.render(4, 4);
        ASSERT_FALSE(image.empty()) << eval.log();
        ExpectTexel(image, 1, 2, c.want, 1e-5f, c.name);
    }

    // Trail of one texel, no motion, decay 1: half stays, a quarter of that half goes to
    // each direct neighbour, nothing to the diagonals.
    const GLuint input = eval.makeSolidTexture(5, 5, 0.4f, 0.4f, 0.4f, 1);
    // The stored luma of 0.4 equals the input's, so there is no raw motion and the trail channel
    // shows diffusion alone.
    const GLuint prev = eval.makeFloatTexture(5, 5,
                                              Fill(5, 5,
                                                   [](int x, int y) {
                                                       return Texel{(x == 2 && y == 2) ? 1.0f : 0.0f, 0, 0.4f, 1};
                                                   }),
                                              GL_NEAREST);
    ASSERT_TRUE(input && prev);
    eval.bindTexture("inputTexture", 0, input);
    eval.bindTexture("prevTex", 1, prev);
    eval.setVec2("fieldTexel", 0.2f, 0.2f);
    eval.setFloat("sens", 0.5f);
    eval.setFloat("warm", 1);
    // Decay 1 takes fading out of the sum, so the total is kept: 0.5 in the centre plus 4 * 0.125
    // around it is 1.
    eval.setFloat("decay", 1);
    const FloatImage trail = eval.render(5, 5);
    ASSERT_FALSE(trail.empty()) << eval.log();
    EXPECT_NEAR(trail.at(2, 2, 0), 0.5f, 1e-5f);
    EXPECT_NEAR(trail.at(3, 2, 0), 0.125f, 1e-5f);
    EXPECT_NEAR(trail.at(2, 1, 0), 0.125f, 1e-5f);
    // A diagonal texel and one two steps away must stay empty: a single frame spreads the trail by
    // one texel along the axes.
    EXPECT_NEAR(trail.at(3, 3, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(trail.at(4, 2, 0), 0.0f, 1e-5f);
}

// Reveal history on 7 x 7 pictures: isolated changes do not count, a 3 x 3 block does,
// alpha changes count from thr / 0.8, and the trail fades by decay.
TEST_F(FieldPasses, RevealHistory)
{
    ASSERT_TRUE(eval.build(fx::shaders::kRevealFS)) << eval.log();
    // One texel of the 7 x 7 pictures, so that neighbour reads land on texel centres.
    eval.setVec2("texel", 1.0f / 7, 1.0f / 7);
    eval.setFloat("thr", 0.14f);
    eval.setFloat("decay", 0.92f);
    const Texel black = {0, 0, 0, 1};
    const Texel white = {1, 1, 1, 1};
    struct Case {
        const char* name;
        std::function<Texel(int, int)> cur;
        std::function<Texel(int, int)> prev;
        float hist;
        float warm;
        // Texel positions with the history value expected in r; texels not listed are not checked.
        std::vector<std::pair<std::array<int, 2>, float>> want;
    };
    // The threshold on alpha is 0.14 / 0.8 = 0.175. A step from 0.5 to 0.68 is 0.18 and counts;
    // one to 0.66 is 0.16 and does not. The stored colour is the same in both frames, so alpha
    // alone decides. In the block case (1, 1) touches the block's corner diagonally and must still
    // stay 0. The last case fades 0.5 * 0.92 = 0.46.
    const std::vector<Case> cases = {
        {"single changed pixel",
         [&](int x, int y) { return (x == 3 && y == 3) ? white : black; },
         [&](int, int) { return black; },
         0,
         1,
         {{{3, 3}, 0}, {{2, 3}, 0}}},
        {"changed block",
         [&](int x, int y) { return (std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1) ? white : black; },
         [&](int, int) { return black; },
         0,
         1,
         {{{3, 3}, 1}, {{1, 1}, 0}, {{0, 3}, 0}}},
        {"changed block in warm-up",
         [&](int x, int y) { return (std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1) ? white : black; },
         [&](int, int) { return black; },
         0,
         0,
         {{{3, 3}, 0}}},
        {"alpha change above thr / 0.8",
         [](int, int) {
             return Texel{0.2f, 0.2f, 0.2f, 0.68f};
         },
         [](int, int) {
             return Texel{0.2f, 0.2f, 0.2f, 0.5f};
         },
         0,
         1,
         {{{3, 3}, 1}}},
        {"alpha change below thr / 0.8",
         [](int, int) {
             return Texel{0.2f, 0.2f, 0.2f, 0.66f};
         },
         [](int, int) {
             return Texel{0.2f, 0.2f, 0.2f, 0.5f};
         },
         0,
         1,
         {{{3, 3}, 0}}},
        {"still picture fades the trail",
         [&](int, int) { return black; },
         [&](int, int) { return black; },
         0.5f,
         1,
         {{{3, 3}, 0.46f}}},
    };
    for (const Case& c : cases) {
        // The pictures are built from functions of x and y and read with nearest filtering, so a
        // lone changed pixel cannot bleed into its neighbours and look like a larger change.
        const GLuint cur = eval.makeFloatTexture(7, 7, Fill(7, 7, c.cur), GL_NEAREST);
        const GLuint prev = eval.makeFloatTexture(7, 7, Fill(7, 7, c.prev), GL_NEAREST);
        const GLuint hist = eval.makeSolidTexture(7, 7, c.hist, 0, 0, 1, GL_NEAREST);
        ASSERT_TRUE(cur && prev && hist);
        eval.bindTexture("curTex", 0, cur);
        eval.bindTexture("prevTex", 1, prev);
        eval.bindTexture("histTex", 2, hist);
        eval.setFloat("warm", c.warm);
        const FloatImage image = eval.render(7, 7);
        ASSERT_FALSE(image.empty()) << eval.log();
        for (const auto& [at, value] : c.want) {
            EXPECT_NEAR(image.at(at[0], at[1], 0), value, 1e-5f) << c.name << " at " << at[0] << "," << at[1];
            EXPECT_EQ(image.at(at[0], at[1], 3), 1.0f) << c.name;
        }
    }
}

// [SECTION] Body physics

struct PhysInputs {
    // Set the size before filling: the three vectors must each hold w * h * 4 floats.
    int w = 16;
    int h = 16;
    // The step uses g as the soft mask and a as the luma.
    std::vector<float> field; // mask field of this frame
    // r and g hold the body velocity, b and a the displacement.
    std::vector<float> phys;  // previous physics field
    // r and g hold the spring velocity, b and a the soft mask and luma of the frame before; the
    // flow comes from how these differ from the current field.
    std::vector<float> physV; // previous spring velocity and signal
};

// Both images stay empty when a step fails, so tests check them before reading. Their channels
// match phys and physV of the inputs, and their data can be passed straight into the next step.
struct PhysOutputs {
    FloatImage phys;
    FloatImage physV;
};

// Runs two programs in turn: signal turns the field and the previous state into a flow signal, and
// the inherited eval uses that to advance the physics. A test calls Build once, changes parameters
// through Set where needed, and then calls Step for each frame. The state between frames lives in
// the caller's PhysInputs and not in the fixture.
class BodyPhysics : public shadertest::GpuTest {
protected:
    void TearDown() override
    {
        // The second program goes first, before the base class cleans up, because deleting GL
        // objects needs a current context.
        signal.release();
        shadertest::GpuTest::TearDown();
    }

    bool Build()
    {
        if (!signal.build(fx::shaders::kFlowSignalFS) || !eval.build(fx::shaders::kPhysFS)) return false;
        // Uniform values belong to a linked program and start at 0 after linking, so the defaults
        // must follow the build: 60 frames per second, past warm-up, full inertia.
        Set(1.0f / 60.0f, 1, 1);
        return true;
    }

    // The values stay in the physics program until the next call, so Step does not set them again.
    // A test that changes one for a single case must set it back for the next.
    void Set(float dt, float warm, float inertia)
    {
        eval.setFloat("dt", dt);
        eval.setFloat("warm", warm);
        eval.setFloat("inertia", inertia);
    }

    // One step: the flow signal, then the physics field and the spring state, drawn at once.
    PhysOutputs Step(const PhysInputs& in)
    {
        PhysOutputs out;
        // These three textures are made through eval but bound to both programs, which works
        // because both draw in the same GL context.
        const GLuint field = eval.makeFloatTexture(in.w, in.h, in.field);
        const GLuint phys = eval.makeFloatTexture(in.w, in.h, in.phys);
        const GLuint physV = eval.makeFloatTexture(in.w, in.h, in.physV);
        if (!field || !phys || !physV) return out;
        signal.bindTexture("fieldTex", 0, field);
        signal.bindTexture("physVTex", 1, physV);
        signal.bindTexture("physTex", 2, phys);
        signal.setFloat("stepRows", 1.0f);
        const std::vector<FloatImage> flow = signal.renderTargets(in.w, in.h, 2);
        if (flow.size() != 2) return out;
        // Output 1 copies the soft mask and the last body velocity texel for texel.
        for (size_t i = 0; i < flow[1].data.size(); i += 4) {
            // Compared exactly: a plain copy involves no arithmetic, so any difference means a
            // wrong channel or a read that is off the texel centre.
            EXPECT_EQ(flow[1].data[i], in.field[i + 1]);
            EXPECT_EQ(flow[1].data[i + 1], in.phys[i]);
            EXPECT_EQ(flow[1].data[i + 2], in.phys[i + 1]);
        }
        // Both targets of the signal pass are uploaded again as inputs of the physics pass, which
        // therefore sees this frame's flow and not the last one's.
        const GLuint flowTexture = eval.makeFloatTexture(in.w, in.h, flow[0].data);
        const GLuint neighbourTexture = eval.makeFloatTexture(in.w, in.h, flow[1].data);
        if (!flowTexture || !neighbourTexture) return out;
        eval.bindTexture("fieldTex", 0, field);
        eval.bindTexture("physTex", 1, phys);
        eval.bindTexture("physVTex", 2, physV);
        eval.bindTexture("signalTex", 3, flowTexture);
        eval.bindTexture("neighbourTex", 4, neighbourTexture);
        // Derived from the input's size, since the moving edge test uses 64 x 16 instead of the
        // default 16 x 16.
        eval.setVec2("fieldTexel", 1.0f / in.w, 1.0f / in.h);
        std::vector<FloatImage> images = eval.renderTargets(in.w, in.h, 3);
        if (images.size() != 3) return out;
        // Output 2 is the displacement again, for the main wrapper's two-channel copy.
        for (size_t i = 0; i < images[2].data.size(); i += 4) {
            EXPECT_EQ(images[2].data[i], images[0].data[i + 2]);
            EXPECT_EQ(images[2].data[i + 1], images[0].data[i + 3]);
        }
        out.phys = std::move(images[0]);
        out.physV = std::move(images[1]);
        return out;
    }

    // A uniform picture: every texel holds these values.
    static PhysInputs Uniform(const Texel& field, const Texel& phys, const Texel& physV)
    {
        // Uses the default size of 16 x 16. With no gradient anywhere, all texels evolve alike and
        // a test can look at a single one.
        PhysInputs in;
        in.field = Fill(in.w, in.h, [&](int, int) { return field; });
        in.phys = Fill(in.w, in.h, [&](int, int) { return phys; });
        in.physV = Fill(in.w, in.h, [&](int, int) { return physV; });
        return in;
    }

    testsupport::ShaderEval signal; // the flow signal program, drawn before each step
};

TEST_F(BodyPhysics, WarmUpStoresTheSignalOnly)
{
    ASSERT_TRUE(Build()) << eval.log();
    Set(1.0f / 60.0f, 0, 1);
    // The stored signal (0, 0) differs strongly from this frame's (0.6, 0.3), which would read as
    // a burst of motion. Warm-up must therefore drop the old velocity, displacement and spring
    // velocity, and store just the new soft mask and luma for the next step to compare with.
    const PhysOutputs out = Step(Uniform({0.9f, 0.6f, 0.5f, 0.3f}, {0.5f, -0.2f, 0.04f, 0.03f}, {1, 2, 0, 0}));
    ASSERT_FALSE(out.phys.empty() || out.physV.empty()) << eval.log();
    ExpectTexel(out.physV, 8, 8, {0, 0, 0.6f, 0.3f}, 1e-6f, "spring state");
    ExpectTexel(out.phys, 8, 8, {0, 0, 0, 0}, 1e-6f, "physics field");
}

// Without flow the velocity decays by exp(-4 dt) outside the body, exp(-1.5 dt) inside.
TEST_F(BodyPhysics, VelocityPersistsLongerInsideTheBody)
{
    ASSERT_TRUE(Build()) << eval.log();
    const float dt = 1.0f / 60.0f;
    struct Case {
        const char* name;
        float soft;
        float keep;
    };
    // At 1 / 60 s the factors are exp(-0.0667) = 0.9355 outside and exp(-0.025) = 0.9753 inside,
    // so a velocity of 1 becomes 0.9355 or 0.9753 after one step.
    const Case kCases[] = {{"outside", 0.0f, std::exp(-4.0f * dt)}, {"inside", 1.0f, std::exp(-1.5f * dt)}};
    for (const Case& c : kCases) {
        // No flow: the stored signal equals this frame's.
        const PhysOutputs out = Step(Uniform({0, c.soft, 0, 0.2f}, {1.0f, 0.5f, 0, 0}, {0, 0, c.soft, 0.2f}));
        ASSERT_FALSE(out.phys.empty()) << eval.log();
        EXPECT_NEAR(out.phys.at(8, 8, 0), 1.0f * c.keep, 1e-5f) << c.name;
        EXPECT_NEAR(out.phys.at(8, 8, 1), 0.5f * c.keep, 1e-5f) << c.name;
    }
}

// A displacement left over with no motion swings back through 0 (overshoot) and rings
// out; it never leaves +-0.08.
TEST_F(BodyPhysics, DisplacementRingsOut)
{
    ASSERT_TRUE(Build()) << eval.log();
    // Velocities start at 0 and the stored signal equals the field's g and a, so the leftover
    // displacement is all that drives the spring.
    PhysInputs in = Uniform({1, 1, 1, 0.2f}, {0, 0, 0.05f, -0.03f}, {0, 0, 1, 0.2f});
    float minX = 1.0f;
    float maxAbs = 0.0f;
    float last = 0.0f;
    // 120 steps of 1 / 60 s are two seconds of ringing.
    for (int frame = 0; frame < 120; ++frame) {
        const PhysOutputs out = Step(in);
        ASSERT_FALSE(out.phys.empty() || out.physV.empty()) << eval.log();
        last = out.phys.at(8, 8, 2);
        minX = std::min(minX, last);
        maxAbs = std::max({maxAbs, std::abs(last), std::abs(out.phys.at(8, 8, 3))});
        // Both outputs go back in: the displacement without the spring velocity would lose its
        // momentum and could not swing past 0. The field stays the same, so no new flow arises.
        in.phys = out.phys.data;
        in.physV = out.physV.data;
    }
    // Starting from +0.05, a value below -0.005 proves the swing through 0; a spring that merely
    // crept back would fail here.
    EXPECT_LT(minX, -0.005f);
    EXPECT_LE(maxAbs, 0.08f);
    EXPECT_LT(std::abs(last), 0.002f);

    // A displacement beyond the limit is clamped on the next step.
    const PhysOutputs clamped = Step(Uniform({1, 1, 1, 0.2f}, {0, 0, 0.3f, -0.3f}, {0, 0, 1, 0.2f}));
    ASSERT_FALSE(clamped.phys.empty()) << eval.log();
    EXPECT_NEAR(clamped.phys.at(8, 8, 2), 0.08f, 1e-6f);
    EXPECT_NEAR(clamped.phys.at(8, 8, 3), -0.08f, 1e-6f);
}

// An edge moving at 1 unit per second: the flow has the motion's sign and most of its
// size, and the spring's displacement lags against it (none with inertia 0).
TEST_F(BodyPhysics, MovingEdgeDrivesTheSpringAgainstTheMotion)
{
    ASSERT_TRUE(Build()) << eval.log();
    const float dt = 1.0f / 60.0f;
    struct Case {
        const char* name;
        float speed;
        float inertia;
    };
    const Case kCases[] = {{"rightward", 1.0f, 1.0f}, {"leftward", -1.0f, 1.0f}, {"no inertia", 1.0f, 0.0f}};
    for (const Case& c : kCases) {
        PhysInputs in;
        in.w = 64;
        in.h = 16;
        // A ramp from 0 at u = 0.4 to 1 at about 0.567. Texel 30, checked below, has u = 30.5 / 64
        // = 0.477 and lies on the slope, with a value of about 0.46; on the flat parts there would
        // be no gradient to derive a flow from.
        auto edge = [](float u) { return std::clamp((u - 0.4f) * 6.0f, 0.0f, 1.0f); };
        const float shift = c.speed * dt;
        in.field = Fill(in.w, in.h, [&](int x, int) { return Texel{0, edge((x + 0.5f) / in.w), 0, 0}; });
        in.phys = Fill(in.w, in.h, [](int, int) { return Texel{0, 0, 0, 0}; });
        // The previous frame is the same ramp read at u + shift, so its edge lies shift = 1 / 60 =
        // 0.0167 further left and has since moved right. At texel 30 the mask was about 0.56 and
        // is now 0.46. A negative speed mirrors this.
        in.physV = Fill(in.w, in.h, [&](int x, int) { return Texel{0, 0, edge((x + 0.5f) / in.w + shift), 0}; });
        Set(dt, 1, c.inertia);
        const PhysOutputs out = Step(in);
        ASSERT_FALSE(out.phys.empty() || out.physV.empty()) << eval.log();
        const float vx = out.phys.at(30, 8, 0);
        const float vy = out.phys.at(30, 8, 1);
        const float dx = out.phys.at(30, 8, 2);
        // Multiplying by the speed's sign lets one pair of bounds serve both directions: 0.5 to
        // 0.6 of the true speed must be found in a single step.
        EXPECT_GT(vx * c.speed, 0.5f) << c.name;
        EXPECT_LT(vx * c.speed, 0.6f) << c.name;
        // The picture does not change along y, so no vertical flow may appear.
        EXPECT_NEAR(vy, 0.0f, 1e-3f) << c.name;
        if (c.inertia > 0.0f) {
            EXPECT_LT(dx * c.speed, 0.0f) << c.name;
            EXPECT_LT(out.physV.at(30, 8, 0) * c.speed, 0.0f) << c.name;
        } else {
            // Exactly 0, not just small: without inertia the spring must not be driven at all,
            // although the velocity checked above is the same.
            EXPECT_EQ(dx, 0.0f) << c.name;
        }
    }
}

// The low-pass of a uniform displacement is that displacement; its taps reach 0.04 frame
// heights, with x scaled by aspYX so the disc is round on screen.
TEST_F(FieldPasses, InertiaLowPass)
{
    ASSERT_TRUE(eval.build(fx::shaders::kInertiaFS)) << eval.log();
    // The velocity channels hold 0.7 and 0.1 so that reading r and g instead of the displacement
    // in b and a would be noticed.
    const GLuint uniform = eval.makeSolidTexture(16, 8, 0.7f, 0.1f, 0.03f, -0.02f);
    ASSERT_NE(uniform, 0u);
    eval.bindTexture("physTex", 0, uniform);
    eval.setFloat("aspYX", 0.5625f);
    const FloatImage flat = eval.render(16, 8);
    ASSERT_FALSE(flat.empty()) << eval.log();
    // At the corner many taps fall outside the picture, and they must repeat the edge instead of
    // counting as 0.
    ExpectTexel(flat, 0, 0, {0.03f, -0.02f, 0, 1}, 1e-6f, "corner");
    ExpectTexel(flat, 9, 4, {0.03f, -0.02f, 0, 1}, 1e-6f, "inside");

    // Displacement 1 only farther than 0.03 from the centre column.
    constexpr int kW = 256;
    // The centre of column 128, u = 128.5 / 256, so the empty band lies symmetrically around the
    // texel that is checked. Its half width of 0.03 is 7.68 texels, which leaves columns 121 to
    // 135 at 0.
    const float centre = (kW / 2 + 0.5f) / kW;
    const GLuint band = eval.makeFloatTexture(
        kW, 4,
        Fill(kW, 4,
             [&](int x, int) {
                 const float u = (x + 0.5f) / kW;
                 return Texel{0, 0, std::abs(u - centre) > 0.03f ? 1.0f : 0.0f, 0};
             }),
        GL_NEAREST);
    ASSERT_NE(band, 0u);
    eval.bindTexture("physTex", 0, band);
    eval.setFloat("aspYX", 0.5f);
    const FloatImage narrow = eval.render(kW, 4);
    ASSERT_FALSE(narrow.empty()) << eval.log();
    // With aspYX 0.5 the taps reach 0.04 * 0.5 = 0.02 across, inside the band of 0.03, so nothing
    // but zeros is averaged and the result is exactly 0.
    EXPECT_EQ(narrow.at(kW / 2, 2, 0), 0.0f);
    eval.setFloat("aspYX", 1.0f);
    const FloatImage wide = eval.render(kW, 4);
    ASSERT_FALSE(wide.empty()) << eval.log();
    // With aspYX 1 the reach is 0.04: the outer taps see displacement 1 and the inner ones still
    // see 0, so the average lies in between.
    EXPECT_GT(wide.at(kW / 2, 2, 0), 0.05f);
    EXPECT_LT(wide.at(kW / 2, 2, 0), 0.5f);
}

// The inertia probe passes exactly the texels longer than the still bound (0.0014) and
// those that are not numbers; one such texel among zeros is enough. The inertia tiles'
// block pass marks the block that holds such a texel, and only such a block: both test
// the one bound.
TEST_F(FieldPasses, InertiaProbeAndBlocksTakeTexelsThatCanMoveAPixel)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        float dx, dy;
        bool passes;
    };
    // The diagonal pairs show that the vector's length is tested and not its single components:
    // 0.00098 on both axes has length 0.00139, below 0.0014, while 0.001 on both has 0.00141. A
    // length equal to the bound does not pass. The last case needs care in the shaders, as an
    // ordinary "greater than" is false for a value that is not a number.
    const Case kCases[] = {
        {"zero", 0.0f, 0.0f, false},
        {"at the bound across", 0.0014f, 0.0f, false},
        {"at the bound up, negative", 0.0f, -0.0014f, false},
        {"just inside diagonally", 0.00098f, -0.00098f, false},
        {"beyond the bound diagonally", 0.001f, 0.001f, true},
        {"where the wrapper's fade starts", 0.0015f, 0.0f, true},
        {"limit of the spring", -0.08f, 0.08f, true},
        {"not a number", nan, 0.0f, true},
    };
    for (const Case& c : kCases) {
        // 8 x 4 texels: one block of the block pass.
        const std::vector<float> texels = Fill(8, 4, [&](int x, int y) {
            return (x == 5 && y == 2) ? Texel{c.dx, c.dy, 0, 1} : Texel{0, 0, 0, 1};
        });

        ASSERT_TRUE(eval.build(fx::shaders::InertiaProbeSource())) << eval.log();
        const GLuint displacement = eval.makeFloatTexture(8, 4, texels);
        ASSERT_NE(displacement, 0u);
        eval.bindTexture("displacementTex", 0, displacement);
        GLuint query = 0;
        glGenQueries(1, &query);
        // The query must enclose the draw. It counts the samples that get through, so of the 32
        // fragments drawn the probe has to let through one or none.
        glBeginQuery(GL_SAMPLES_PASSED, query);
        const FloatImage image = eval.render(8, 4);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        // Asking for GL_QUERY_RESULT waits until the GPU has finished counting, so no polling is
        // needed.
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        // Deleted before the ASSERT below, which could otherwise leave the test with the query
        // still allocated.
        glDeleteQueries(1, &query);
        ASSERT_FALSE(image.empty()) << eval.log();
        EXPECT_EQ(samples, c.passes ? 1u : 0u) << c.name;

        ASSERT_TRUE(eval.build(fx::shaders::InertiaBlocksSource())) << eval.log();
        // The build replaced the program, so the sampler is bound again; the displacement texture
        // itself is reused, and both passes judge the same data.
        eval.bindTexture("displacementTex", 0, displacement);
        const FloatImage block = eval.render(1, 1);
        ASSERT_FALSE(block.empty()) << eval.log();
        EXPECT_EQ(block.at(0, 0, 0), c.passes ? 1.0f : 0.0f) << c.name << ", block";
    }
}

// Both read an 8-bit input, as the host's picture usually is.
TEST_F(FieldPasses, CopyAndEchoCapture)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Red depends on x alone and green on y alone, so swapped or shifted axes are caught.
            // The largest value is 7 * 32 = 224, which fits a byte.
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(x * 32), static_cast<std::uint8_t>(y * 32),
                          static_cast<std::uint8_t>(x * 16 + y * 16), 255});
        }
    }
    // An 8-bit normalised channel reads as byte / 255 in a shader, so 224 becomes about 0.878.
    auto value = [&](int x, int y, int c) { return bytes[(y * 8 + x) * 4 + c] / 255.0f; };
    const GLuint input = eval.makeRgba8Texture(8, 8, bytes.data());
    ASSERT_NE(input, 0u);

    ASSERT_TRUE(eval.build(fx::shaders::kCopyFS)) << eval.log();
    eval.bindTexture("src", 0, input);
    const FloatImage copy = eval.render(8, 8);
    ASSERT_FALSE(copy.empty()) << eval.log();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ExpectTexel(copy, x, y, {value(x, y, 0), value(x, y, 1), value(x, y, 2), 1}, 1e-6f, "copy");
        }
    }

    // The echo frame is the visible quarter of the input: at half the size, each echo
    // texel centre falls on the centre of the input texel with the same index.
    ASSERT_TRUE(eval.build(fx::shaders::kEchoCaptureFS)) << eval.log();
    eval.bindTexture("inputTexture", 0, input);
    // Echo texel 3 has its centre at 3.5 / 4 * 0.5 = 0.4375, which is 3.5 / 8, the centre of input
    // texel 3. The values can therefore be compared as closely as in the copy.
    eval.setVec2("maxUV", 0.5f, 0.5f);
    const FloatImage echo = eval.render(4, 4);
    ASSERT_FALSE(echo.empty()) << eval.log();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            ExpectTexel(echo, x, y, {value(x, y, 0), value(x, y, 1), value(x, y, 2), 1}, 1e-6f, "echo");
        }
    }
}

} // namespace
