// The parameter half of BuildEffect on small test-only effects: which common parameters
// are appended, their defaults by input preset, the flags derived from the effect,
// display names, the render scale rule, and which variant texts exist. No GL context
// exists in this program: every constructor here must run without one.
#include "effects/ZURI_HUD.h"
#include "fx/FXBase.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

// What one test effect is made of. The defaults describe a plain effect without own parameters or
// variants, so a test sets just the fields it is about.
struct Build {
    std::vector<std::string> ownParams; // range parameters 0 .. 1
    std::string body = "void main() { fragColor = vec4(0.0); }\n";
    int with3D = 1;
    int autoMaterial = 0;
    int inputPreset = 0;
    bool pre = false;
    bool state = false;
    bool callBuild = true;
};

// An effect built from a Build, with readers for the names, defaults and defines that result.
class TestEffect : public FXBase {
public:
    explicit TestEffect(const Build& b)
    {
        // Own parameters go in before BuildEffect, because it looks at the names already
        // registered to decide on the Motion group and appends the common ones after them.
        for (const std::string& name : b.ownParams) AddParam(ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
        if (b.pre) EnablePre();
        if (b.state) EnableState();
        if (b.callBuild) BuildEffect(b.body.c_str(), b.with3D, b.autoMaterial, b.inputPreset);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& p : GetParams()) names.push_back(p->GetName());
        return names;
    }

    // Returns the registered default, not the current value. The answer -1 stands for a missing
    // name, which works because no default expected in these tests is -1.
    float Default(const std::string& name) const
    {
        for (unsigned i = 0; i < GetNumParams(); ++i) {
            float value = -1.0f;
            if (name == GetParamName(i) && GetParamDefault(i, value)) return value;
        }
        return -1.0f;
    }

    // The added line break makes the match run to the end of the line, so a search for "#define
    // FX_MAKE_3D 1" does not accept a value of 10.
    bool Defines(const std::string& line) const { return GetFragmentShader().find(line + "\n") != std::string::npos; }
};

// Both lists are in registration order, and the tests compare them element by element. Studio_3D
// belongs to neither: it sits between them and depends on with3D.
const std::vector<std::string> kMotionGroup = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
const std::vector<std::string> kAlways = {"Debris",  "Collide", "Ground",      "Material", "Edge_Smooth",
                                          "Inertia", "Scope",   "Mask_Source", "Luma_Key", "Render_Scale"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST(CommonParameters, NoOwnParametersGetTheWholeBlock)
{
    Build b;
    b.with3D = 1;
    EXPECT_EQ(TestEffect(b).Names(), Join({kMotionGroup, {"Studio_3D"}, kAlways}));
    b.with3D = 0;
    EXPECT_EQ(TestEffect(b).Names(), Join({kMotionGroup, kAlways}));
    b.with3D = -7; // any nonzero value counts
    // The 4 Motion parameters, Studio_3D and the 10 of kAlways make 15.
    EXPECT_EQ(TestEffect(b).Names().size(), 15u);
}

TEST(CommonParameters, OwnParametersComeFirst)
{
    Build b;
    b.ownParams = {"Amount", "Speed"};
    b.with3D = 0;
    EXPECT_EQ(TestEffect(b).Names(), Join({{"Amount", "Speed"}, kMotionGroup, kAlways}));
}

TEST(CommonParameters, OwnMotionSensSuppressesTheMotionGroup)
{
    struct Case {
        std::vector<std::string> own;
        bool groupAdded;
    };
    // The group is left out only for an exact, case-sensitive match of the whole name, at whatever
    // position the effect registered it.
    const Case cases[] = {
        {{"Motion_Sens"}, false},       {{"Amount", "Motion_Sens"}, false},
        {{"Motion_Sensitivity"}, true}, // only begins with the name
        {{"motion_sens"}, true},        // differs in letter case
        {{"Motion_Sen"}, true},         {{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own.empty() ? std::string("(none)") : c.own.back());
        Build b;
        b.ownParams = c.own;
        b.with3D = 0;
        TestEffect fx(b);
        // When the group is left out, kAlways follows the effect's own parameters directly, so the
        // own Motion_Sens is not registered a second time.
        const std::vector<std::string> expected = Join(
            {c.own, c.groupAdded ? kMotionGroup : std::vector<std::string>{}, kAlways});
        EXPECT_EQ(fx.Names(), expected);
        // The reveal flag, the analysis flag and the shader define all have to agree with the
        // parameter list; a shader built for the reveal would otherwise lack the group's uniforms.
        EXPECT_EQ(fx.HasMotionReveal(), c.groupAdded);
        EXPECT_EQ(fx.HasMotionAnalysis(), c.groupAdded);
        EXPECT_TRUE(fx.Defines(std::string("#define FX_MOTION_REVEAL ") + (c.groupAdded ? "1" : "0")));
    }
}

TEST(CommonParameters, GenericInertiaUnlessTheEffectMentionsItsOwn)
{
    struct Case {
        const char* body;
        bool generic;
    };
    // The body is searched as plain text, case-sensitively, for "inertia" and "bodyVel". A comment
    // or a longer identifier containing either is enough to switch the generic inertia off.
    const Case cases[] = {
        {"void main() { fragColor = vec4(0.0); }", true},
        {"// no inertia here\nvoid main() { fragColor = vec4(0.0); }", false},
        {"void main() { fragColor = vec4(bodyVel(vec2(0.5)), 0.0, 1.0); }", false},
        {"void main() { vec2 d = inertiaD(vec2(0.5)); fragColor = vec4(d, 0.0, 1.0); }", false},
        {"float myinertiaThing;\nvoid main() { fragColor = vec4(0.0); }", false},
        {"float bodyVelocity;\nvoid main() { fragColor = vec4(0.0); }", false},
        {"void main() { fragColor = vec4(Inertia); }", true}, // the uniform's capital I
        {"float BodyVel;\nvoid main() { fragColor = vec4(0.0); }", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Build b;
        b.body = c.body;
        TestEffect fx(b);
        EXPECT_EQ(fx.HasGenericInertia(), c.generic);
        EXPECT_TRUE(fx.Defines(std::string("#define FX_GENERIC_INERTIA ") + (c.generic ? "1" : "0")));
    }
}

TEST(CommonParameters, AutoMaterialIsClampedToThePresets)
{
    // Valid presets run from 0 to 9, and a value outside goes to the nearer end: -3 becomes 0 and
    // 12 becomes 9. The two int limits cover the extremes of the argument.
    const int cases[][2] = {{-3, 0}, {12, 9}, {0, 0}, {9, 9}, {5, 5}, {INT_MIN, 0}, {INT_MAX, 9}};
    for (const auto& c : cases) {
        Build b;
        b.autoMaterial = c[0];
        EXPECT_EQ(TestEffect(b).AutoMaterial(), c[1]) << "argument " << c[0];
    }
}

TEST(CommonParameters, InputPresetChoosesScopeAndMaskSource)
{
    struct Case {
        int preset;
        float scope;      // 0 "Full Frame", 1 "Person"
        float maskSource; // 0 "Alpha (VexaAlpha)", 1 "Luma Key" (no preset picks 2, "Person (auto)")
    };
    // Only presets 1 and 2 change anything: 1 selects the luma key, 2 the full frame. Unknown
    // numbers, negative ones included, give the same defaults as 0.
    const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}, {5, 1, 0}, {-1, 1, 0}, {3, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        Build b;
        b.inputPreset = c.preset;
        TestEffect fx(b);
        EXPECT_EQ(fx.Default("Scope"), c.scope);
        EXPECT_EQ(fx.Default("Mask_Source"), c.maskSource);
        // The object starts at its registered default.
        EXPECT_EQ(fx.ParamValueOr("Scope", -1.0f), c.scope);
        EXPECT_EQ(fx.ParamValueOr("Mask_Source", -1.0f), c.maskSource);
    }
}

TEST(CommonParameters, DisplayNamesReplaceUnderscoresNamesAndUniformsKeepThem)
{
    Build b;
    b.ownParams = {"Volume_3D", "A_B__C", "Plain"};
    TestEffect fx(b);
    const auto names = fx.Names();
    // Each underscore becomes one space and none are merged, so "A_B__C" is shown with two spaces
    // before the C. The literal checks after the loop confirm this without relying on the loop's
    // own replacement.
    for (unsigned i = 0; i < names.size(); ++i) {
        std::string expected = names[i];
        for (char& ch : expected)
            if (ch == '_') ch = ' ';
        SCOPED_TRACE(names[i]);
        const std::string* display = fx.GetParamDisplayName(i);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(*display, expected);
        EXPECT_EQ(std::string(fx.GetParamName(i)), names[i]);
    }
    EXPECT_EQ(*fx.GetParamDisplayName(0), "Volume 3D");
    EXPECT_EQ(*fx.GetParamDisplayName(1), "A B  C");
    const std::string source = fx.CreateFragmentSourceWithParams("");
    for (const char* uniform : {"uniform float Volume_3D;\n", "uniform float A_B__C;\n",
                                "uniform float Motion_Decay;\n", "uniform float Luma_Key;\n"})
        EXPECT_NE(source.find(uniform), std::string::npos) << uniform;
}

TEST(CommonParameters, ProgramSourcesHaveTheQuickstartHeaderAndOneUniformPerParameter)
{
    Build b;
    b.ownParams = {"Amount", "Volume_3D"};
    b.with3D = 0;
    TestEffect fx(b);
    // The whole text is compared, so the order of the built-in uniforms counts too, and a uniform
    // added to the header has to be added here. Parameter uniforms follow in registration order,
    // directly before the body.
    std::string expected = "#version 410 core\n"
                           "out vec4 fragColor;\n"
                           "uniform vec2 resolution;\n"
                           "uniform float time;\n"
                           "uniform float deltaTime;\n"
                           "uniform int frame;\n"
                           "uniform float bpm;\n"
                           "uniform float phase;\n"
                           "in vec2 i_uv;\n"
                           "uniform sampler2D inputTexture;\n";
    for (const std::string& name : fx.Names()) expected += "uniform float " + name + ";\n";
    expected += "BODY";
    EXPECT_EQ(fx.CreateFragmentSourceWithParams("BODY"), expected);

    // The vertex stage scales the quad's texture coordinate into the used part of the input
    // (its tile mode draws the same coordinate over the inertia tiles).
    const std::string& vertex = fx.GetVertexShader();
    // Unlike the fragment source, the vertex shader is only searched for these pieces, so its
    // other text and their order are left open.
    for (const char* line : {"#version 410 core", "uniform vec2 maxUV;", "layout( location = 0 ) in vec4 vPosition;",
                             "layout( location = 1 ) in vec2 vUV;", "out vec2 i_uv;", "i_uv = vUV * maxUV;"})
        EXPECT_NE(vertex.find(line), std::string::npos) << line;
}

TEST(CommonParameters, DefinesFollowTheBuild)
{
    Build b;
    b.with3D = 0;
    TestEffect flat(b);
    EXPECT_TRUE(flat.Defines("#define FX_MAKE_3D 0"));
    EXPECT_TRUE(flat.Defines("#define FX_BRAND 0"));
    b.with3D = 1;
    TestEffect relief(b);
    EXPECT_TRUE(relief.Defines("#define FX_MAKE_3D 1"));
}

TEST(CommonParameters, VariantsExistOnlyWhenEnabled)
{
    struct Case {
        bool pre, state;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "pre " << c.pre << " state " << c.state);
        Build b;
        b.pre = c.pre;
        b.state = c.state;
        // The body defines both functions in all four cases, so their presence alone cannot create
        // a variant; only the enable flags differ.
        b.body = "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
                 "vec4 fxState(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
                 "void main() { fragColor = vec4(0.0); }\n";
        TestEffect fx(b);
        EXPECT_EQ(fx.PreSource().empty(), !c.pre);
        EXPECT_EQ(fx.StateSource().empty(), !c.state);
        if (c.pre) {
            // Searching backwards from position 0 can match only at the very start, so the define
            // has to open the variant's text.
            EXPECT_EQ(fx.PreSource().rfind("#define FX_PRE 1\n", 0), 0u);
        }
        if (c.state) {
            EXPECT_EQ(fx.StateSource().rfind("#define FX_STATE 1\n", 0), 0u);
        }
    }
}

// [SECTION] Parameter objects

TEST(OptionParameter, ValueSelectsTheLabelByTruncation)
{
    struct Case {
        float sent;
        size_t index;
        const char* label;
        float stored;
    };
    // The index is the value cut to a whole number: 2.6 selects C and stays stored as 2.6. An
    // index outside 0 to 3 selects A and stores 0, as with 7 and -1, while -0.5 cuts to 0 and is
    // kept unchanged.
    const Case cases[] = {
        {3.0f, 3, "D", 3.0f},     {7.0f, 0, "A", 0.0f}, {2.6f, 2, "C", 2.6f},   {0.0f, 0, "A", 0.0f},
        {3.999f, 3, "D", 3.999f}, {4.0f, 0, "A", 0.0f}, {-0.5f, 0, "A", -0.5f}, {-1.0f, 0, "A", 0.0f},
    };
    // All four options carry the number 0, yet the value reads 1 at the start: it is the position
    // in the list, not the option's own number.
    auto option = ParamOption::Create("Pick", {{"A", 0.0f}, {"B", 0.0f}, {"C", 0.0f}, {"D", 0.0f}}, 1);
    EXPECT_EQ(option->GetCurrentIndex(), 1u);
    EXPECT_EQ(option->GetValue(), 1.0f);
    // One object serves all cases, so 7 arrives while D is selected and shows that a bad value
    // goes back to A instead of keeping the last choice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        option->SetValue(c.sent);
        EXPECT_EQ(option->GetCurrentIndex(), c.index);
        EXPECT_EQ(option->GetCurrentOption(), c.label);
        EXPECT_EQ(option->GetValue(), c.stored);
    }
}

// [SECTION] Render scale

TEST(RenderScale, AutoKeepsTheDrawnAreaNearUltraHd)
{
    struct Case {
        int width, height;
        float scale;
    };
    // Auto aims at 3840 * 2160 = 8294400 pixels with s = sqrt(8294400 / (width * height)), used
    // only below 0.92. For 7680 x 4320 the ratio is 0.25, so s is 0.5; for 4400 x 2400 s is about
    // 0.886 and applies. Sizes of zero or less give 1. The INT_MAX case needs its product formed
    // in floating point, as it would overflow an int.
    const Case cases[] = {
        {1920, 1080, 1.0f},
        {3840, 2160, 1.0f},
        {7680, 4320, 0.5f},
        {4096, 2160, 1.0f}, // s = 0.968, not below 0.92
        {4400, 2400, static_cast<float>(std::sqrt(8294400.0 / (4400.0 * 2400.0)))},
        {64, 36, 1.0f},
        {1, 1, 1.0f},
        {0, 0, 1.0f},
        {-3840, 2160, 1.0f},
        {INT_MAX, INT_MAX, static_cast<float>(std::sqrt(8294400.0 / (double(INT_MAX) * double(INT_MAX))))},
    };
    TestEffect fx(Build{});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_FLOAT_EQ(fx.RenderScaleFor(c.width, c.height), c.scale);
    }
}

TEST(RenderScale, ChosenOptions)
{
    struct Case {
        float value; // as stored by a set-parameter call
        float scale1080p;
        float scale8k;
    };
    // The scale rounds the stored value to the nearest index, where the option's label is chosen
    // by truncation. So 3.6 still reads back as 3.6 but rounds to 4, past the last option, and
    // falls back to Auto.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f},                                           // Auto
        {1.0f, 1.0f, 1.0f},                                           // Full
        {2.0f, 0.75f, 0.75f}, {3.0f, 0.5f, 0.5f}, {0.6f, 1.0f, 1.0f}, // nearest index 1
        {1.4f, 1.0f, 1.0f},   {2.5f, 0.5f, 0.5f},                     // halves away from zero: index 3
        {3.6f, 1.0f, 0.5f},                                           // nearest index 4 names no option: Auto
    };
    TestEffect fx(Build{});
    // Render_Scale is the last common parameter, hence the last index; the assertion stops the
    // test if something is ever registered behind it.
    const unsigned index = fx.GetNumParams() - 1;
    ASSERT_EQ(std::string(fx.GetParamName(index)), "Render_Scale");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(fx.SetFloatParameter(index, c.value), FF_SUCCESS);
        ASSERT_EQ(fx.GetFloatParameter(index), c.value);
        EXPECT_FLOAT_EQ(fx.RenderScaleFor(1920, 1080), c.scale1080p);
        EXPECT_FLOAT_EQ(fx.RenderScaleFor(7680, 4320), c.scale8k);
    }
}

TEST(RenderScale, EffectWithoutTheParameterUsesAuto)
{
    Build b;
    // Without BuildEffect no common parameter is registered, so the scale has no stored choice to
    // read and has to fall back to the Auto rule.
    b.callBuild = false;
    TestEffect bare(b);
    EXPECT_FLOAT_EQ(bare.RenderScaleFor(1920, 1080), 1.0f);
    EXPECT_FLOAT_EQ(bare.RenderScaleFor(7680, 4320), 0.5f);
}

// [SECTION] Construction without GL

TEST(Construction, TheHudEffectIsBuiltWithoutAnyGlContext)
{
    // GLEW never ran in this program: any GL call from a constructor or destructor
    // of OpenGL 2.0 or later would go through a null entry point.
    ASSERT_EQ(glCreateShader, nullptr);
    ASSERT_EQ(glGenFramebuffers, nullptr);
    ASSERT_EQ(glGenVertexArrays, nullptr);
    // The second round constructs the effect after the first has been destroyed, so the destructor
    // is covered as well as anything it leaves behind.
    for (int i = 0; i < 2; ++i) {
        ZURI_HUD hud;
        // The Motion group and kAlways account for 14 of these, so adding or removing a common
        // parameter changes this number too.
        EXPECT_EQ(hud.GetNumParams(), 22u);
        EXPECT_TRUE(hud.HasGenericInertia());
        EXPECT_TRUE(hud.HasMotionReveal());
        EXPECT_TRUE(hud.HasMotionAnalysis());
        EXPECT_EQ(hud.AutoMaterial(), 0);
        EXPECT_TRUE(hud.PreSource().empty());
        EXPECT_TRUE(hud.StateSource().empty());
        EXPECT_EQ(hud.GetMinInputs(), 1u);
        EXPECT_EQ(hud.GetMaxInputs(), 1u);
        EXPECT_FALSE(hud.GetTopLeftTextureOrientation());
    }
    Build b;
    // Preparing the variant texts must not need GL either, so both are enabled here.
    b.pre = b.state = true;
    TestEffect withVariants(b);
    EXPECT_FALSE(withVariants.PreSource().empty());
}
