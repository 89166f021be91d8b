// The shader assembly as string operations: the safe-math substitution, the main text
// (defines, safe block, library, rewritten body, wrapper) and the pre/state variants.
#include "fx/ShaderAssembly.h"
#include "fx/shaders/MainWrapper.h"
#include "fx/shaders/SafeMath.h"
#include "fx/shaders/ShaderLibrary.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

using fx::ApplySafeMath;
using fx::SafeSubstitute;

namespace {

// A call of one of the seven built-ins that the substitution should have routed.
bool HasUnsafeCall(const std::string& text)
{
    // The first group rejects a letter, digit, underscore or dot before the name, so inversesqrt(
    // and v.sqrt( do not count. Only spaces and tabs may stand before the parenthesis, the same
    // limit the substitution has. The expression is static because building a regex is slow.
    static const std::regex call("(^|[^A-Za-z0-9_.])(smoothstep|normalize|sqrt|pow|atan|log2|log)[ \\t]*\\(");
    return std::regex_search(text, call);
}

// Moves on by one character after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Needs no length check: compare cuts the range at the end of a shorter text, which then differs
// from the prefix.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The length check has to come first. For a text shorter than the suffix the subtraction would
// wrap round, and compare throws on a position past the end.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text between two marker comments of a body, markers excluded.
std::string Between(const std::string& text, const std::string& begin, const std::string& end)
{
    // The end marker is searched from the begin marker onward, so an earlier one is ignored. If
    // either is missing, the placeholder returned makes the comparison fail with a readable
    // message.
    const size_t a = text.find(begin);
    const size_t b = text.find(end, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos) return "<markers missing>";
    // The cut starts right behind the begin marker and so includes its line break, which is why
    // the expected bodies start with "\n".
    return text.substr(a + begin.size(), b - a - begin.size());
}

// A body that exercises every rewrite; the markers let a test cut it out again.
const std::string kBody = "//<<\n"
                          "#define SETUP vec2 uv = i_uv / maxUV;\n"
                          "vec2 my_i_uv; // i_uv in a comment\n"
                          "float k(float x) { return sqrt(x) + inversesqrt(x) + log2(x) + log (x) + mysqrt(x); }\n"
                          "void main() { SETUP my_i_uv = i_uvi_uv; fragColor = vec4(sqrt\n(1.0)); }\n"
                          "void main() {}\n"
                          "//>>\n";

} // namespace

// [SECTION] SafeSubstitute

TEST(SafeSubstitute, ReplacesOnlyWholeIdentifiersUsedAsCalls)
{
    // A name is replaced when no letter, digit, underscore or dot stands before it and only spaces
    // or tabs lie between it and "(". Those blanks are kept. The search knows no GLSL syntax, so a
    // call inside a comment is changed too.
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"sqrt(x)", "fxSqrt(x)"},
        {"y = sqrt  (x);", "y = fxSqrt  (x);"},
        {"y = sqrt\t (x);", "y = fxSqrt\t (x);"},
        {"y = sqrt\n(x);", "y = sqrt\n(x);"},     // a line break stops the skip
        {"y = sqrt\r\n(x);", "y = sqrt\r\n(x);"}, // so does a carriage return
        {"inversesqrt(x)", "inversesqrt(x)"},
        {"mysqrt(x) _sqrt(x) 2sqrt(x) v.sqrt(x)", "mysqrt(x) _sqrt(x) 2sqrt(x) v.sqrt(x)"},
        {"sqrt2(x) sqrt_a(x) sqrtf(x)", "sqrt2(x) sqrt_a(x) sqrtf(x)"},
        {"float sqrtv = sqrt(x);", "float sqrtv = fxSqrt(x);"},
        {"Sqrt(x)", "Sqrt(x)"},
        {"sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
        {"(sqrt(a)+sqrt (b))-sqrt(c)", "(fxSqrt(a)+fxSqrt (b))-fxSqrt(c)"},
        {"mysqrt(a) sqrt(b)", "mysqrt(a) fxSqrt(b)"},
        {"sqrt", "sqrt"},
        {"x sqrt   ", "x sqrt   "},
        {"sqrt x (y)", "sqrt x (y)"},
        {"// sqrt(x) in a comment", "// fxSqrt(x) in a comment"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SafeSubstitute(c.text, "sqrt", "fxSqrt"), c.expected);
    }
    // log does not touch log2, which has a letter-or-digit after the name.
    EXPECT_EQ(SafeSubstitute("log2(x)", "log", "fxLog"), "log2(x)");
    // Each name is handled in a pass of its own, so the pass for log has to leave a neighbouring
    // log2 alone.
    EXPECT_EQ(SafeSubstitute("log(x) + log2(y)", "log", "fxLog"), "fxLog(x) + log2(y)");
}

TEST(SafeSubstitute, ReplacementThatContainsTheNameIsNotRescanned)
{
    // The search resumes after the inserted text, so a replacement that ends in the name
    // followed by "(" does not loop.
    EXPECT_EQ(SafeSubstitute("pow(a) pow(b)", "pow", "mypow"), "mypow(a) mypow(b)");
    // With a replacement equal to the name the text never changes, so only resuming behind the
    // inserted part ends the search.
    EXPECT_EQ(SafeSubstitute("f(x)", "f", "f"), "f(x)");
}

TEST(ApplySafeMath, RoutesTheSevenBuiltIns)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The nested case shows that calls inside the arguments of another call are routed as well.
    // Both forms of atan go to the one name fxAtan, and atanh stays because a letter follows the
    // name.
    const Case cases[] = {
        {"smoothstep(a, b, x)", "fxSmoothstep(a, b, x)"},
        {"normalize(v)", "fxNormalize(v)"},
        {"sqrt(x)", "fxSqrt(x)"},
        {"pow(x, y)", "fxPow(x, y)"},
        {"atan(y, x) + atan(t)", "fxAtan(y, x) + fxAtan(t)"},
        {"log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
        {"pow(smoothstep(0.0, 1.0, sqrt(x)), 2.0)", "fxPow(fxSmoothstep(0.0, 1.0, fxSqrt(x)), 2.0)"},
        {"inversesqrt(x) + exp2(x) + atanh(x)", "inversesqrt(x) + exp2(x) + atanh(x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string once = ApplySafeMath(c.text);
        EXPECT_EQ(once, c.expected);
        // The new names start their second part with a capital, as in fxSqrt, so a second pass
        // finds no lower-case name to replace. Text that is routed twice therefore stays correct.
        EXPECT_EQ(ApplySafeMath(once), once) << "no rule matches its own output";
    }
}

// [SECTION] Main text

TEST(MainText, DeclarationBlockHasTheExactDefineLines)
{
    // Counts through all 16 combinations, one bit per switch. For bits = 5 the generic inertia and
    // the motion reveal are on, so the defines read 1, 0, 1, 0.
    for (int bits = 0; bits < 16; ++bits) {
        fx::MainProgramSwitches s;
        s.genericInertia = bits & 1;
        // The masks yield 0 or the bit's own value, here 2, and the conversion to bool turns any
        // nonzero result into true.
        s.with3D = bits & 2;
        s.motionReveal = bits & 4;
        s.brandKit = bits & 8;
        SCOPED_TRACE(bits);
        const std::string expected = std::string("#define FX_GENERIC_INERTIA ") + (s.genericInertia ? "1" : "0") +
            "\n#define FX_MAKE_3D " + (s.with3D ? "1" : "0") + "\n#define FX_MOTION_REVEAL " +
            (s.motionReveal ? "1" : "0") + "\n#define FX_BRAND " + (s.brandKit ? "1" : "0") +
            "\nvec2 fxUV;\n"
            "vec2 fxUV0;\n"
            "uniform sampler2D revealField;\n"
            "uniform sampler2D inertiaField;\n"
            "uniform float fxInertiaPre;\n";
        // Compares the whole block, so a new define or declaration, or a changed order, has to be
        // entered here too.
        EXPECT_EQ(fx::DeclarationBlock(s), expected);
        EXPECT_TRUE(StartsWith(fx::AssembleMainText(kBody, s), expected));
    }
}

TEST(MainText, SafeBlockStaysLiteralEverythingAfterItIsRouted)
{
    fx::MainProgramSwitches s;
    const std::string text = fx::AssembleMainText(kBody, s);
    const std::string declarations = fx::DeclarationBlock(s);
    const std::string safe = fx::shaders::kSafeMathGLSL;

    // The safe functions keep calling the built-ins they guard.
    ASSERT_TRUE(HasUnsafeCall(safe));
    // The block must come through unchanged. If it were routed as well, a guard such as fxSqrt
    // would call itself, and GLSL forbids recursion.
    EXPECT_EQ(text.compare(declarations.size(), safe.size(), safe), 0) << "safe math block follows the defines";

    // The library calls built-ins too, but after the safe block none is left.
    ASSERT_TRUE(HasUnsafeCall(fx::shaders::ShaderLibrary()));
    // Cuts by the lengths of the two leading parts, which is valid because the checks above fix
    // what they are and where they end.
    const std::string routed = text.substr(declarations.size() + safe.size());
    // The body still has a sqrt with a line break before its parenthesis. It does not trip this
    // check, because the pattern skips only spaces and tabs.
    EXPECT_FALSE(HasUnsafeCall(routed));

    // Library, then the body, then the wrapper.
    const size_t library = routed.find("VexaFX common");
    // A missing marker gives npos, the largest size_t, so the later comparison with the body
    // position fails without an ASSERT of its own.
    const size_t endCommon = routed.find("end common");
    const size_t body = routed.find("//<<");
    // Searches from the end, because the test body keeps a second "void main()" that a forward
    // search would find first.
    const size_t wrapper = routed.rfind("void main()");
    ASSERT_NE(library, std::string::npos);
    ASSERT_NE(body, std::string::npos);
    EXPECT_LT(library, endCommon);
    EXPECT_LT(endCommon, body);
    EXPECT_LT(body, wrapper);
    // The wrapper's source is routed here before comparing, since it passes through the
    // substitution along with the library and the body.
    EXPECT_TRUE(EndsWith(text, ApplySafeMath(fx::shaders::kMainWrapperGLSL)));
    // The wrapper's own calls run as the safe versions.
    EXPECT_NE(text.find("fxSmoothstep(0.0015, 0.005, dl)"), std::string::npos);
    EXPECT_NE(text.find("fxSqrt(float(k) / 8.0)"), std::string::npos);
}

TEST(MainText, BodyIsRewritten)
{
    const std::string text = fx::AssembleMainText(kBody, fx::MainProgramSwitches{});
    // First "void main()" renamed, the second kept; every i_uv becomes fxUV, inside longer
    // names, comments and macros too; calls routed, a line break before "(" excepted.
    const std::string expected =
        "\n#define SETUP vec2 uv = fxUV / maxUV;\n"
        "vec2 my_fxUV; // fxUV in a comment\n"
        "float k(float x) { return fxSqrt(x) + inversesqrt(x) + fxLog2(x) + fxLog (x) + mysqrt(x); }\n"
        "void fxMainVexa() { SETUP my_fxUV = fxUVfxUV; fragColor = vec4(sqrt\n(1.0)); }\n"
        "void main() {}\n";
    EXPECT_EQ(Between(text, "//<<", "//>>"), expected);
    // A count of exactly one also shows that neither the library nor the wrapper repeats this
    // signature, for instance as a prototype.
    EXPECT_EQ(Count(text, "void fxMainVexa()"), 1u);
    // The wrapper keeps reading the real i_uv.
    EXPECT_NE(text.find("fxUV = i_uv;"), std::string::npos);
    // The main text must not mention the variants' switches anywhere, not even in the library or
    // the wrapper.
    EXPECT_EQ(text.find("FX_PRE"), std::string::npos);
    EXPECT_EQ(text.find("FX_STATE"), std::string::npos);
}

// The rename looks for the exact characters "void main()". One extra space or another return type
// is enough to miss it, and the body then appears in the text unchanged.
TEST(MainText, EntryPointWrittenOtherwiseIsNotRenamed)
{
    for (const char* body : {"void  main() { }", "void main( ) { }", "void main () { }", "int main() { }"}) {
        SCOPED_TRACE(body);
        const std::string text = fx::AssembleMainText(body, fx::MainProgramSwitches{});
        EXPECT_EQ(text.find("void fxMainVexa"), std::string::npos);
        EXPECT_NE(text.find(body), std::string::npos);
    }
}

TEST(MainText, BodyWithoutEntryPointIsStillAssembled)
{
    // Assembly does not report a missing entry point. The helper is kept and the wrapper still
    // closes the text.
    const std::string text = fx::AssembleMainText("float helper() { return 1.0; }\n", fx::MainProgramSwitches{});
    EXPECT_NE(text.find("float helper() { return 1.0; }"), std::string::npos);
    EXPECT_TRUE(EndsWith(text, ApplySafeMath(fx::shaders::kMainWrapperGLSL)));
}

// [SECTION] Variants

// The light relief can be left out of a frame only when every amount the body gives it
// is a parameter whose value the frame can test.
TEST(LightReliefAmounts, PlainNamesOnly)
{
    using Names = std::vector<std::string>;
    // The two kinds of empty answer differ. An empty list means that the body never calls the
    // relief, while nullopt means that some amount cannot be tested by name.
    struct Case {
        const char* name;
        const char* body;
        std::optional<Names> want;
    };
    // Commas inside a nested call do not split the arguments, so clamp(col, 0.0, 1.0) counts as
    // one. Blanks and line breaks around a name are dropped, and Depth, used twice, is listed
    // once. Names that merely end in vol3D or follow a dot are no calls of it. A local variable or
    // macro with the parameter's name gives nullopt, because the shader would then read that
    // instead of the uniform.
    const Case cases[] = {
        {"no call", "void main() { fragColor = vec4(1.0); }", Names{}},
        {"nested first argument", "c = vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D);", Names{"Volume_3D"}},
        {"both functions, repeated names",
         "a = vol3DPM(p, uv, Depth); b = vol3D (x, uv,\n Glow ); c = vol3D(y, uv, Depth);", Names{"Depth", "Glow"}},
        {"other functions and comments",
         "// vol3D(c, uv, 0.5)\n/* vol3DPM(x) */ c = myvol3D(c, uv, 0.5) + s.vol3D(1.0);", Names{}},
        {"an expression", "c = vol3D(col, uv, 0.5 * Volume_3D);", std::nullopt},
        {"a literal", "c = vol3D(col, uv, 1.0);", std::nullopt},
        {"the name without a call", "#define LIT vol3D\nc = LIT(col, uv, Volume_3D);", std::nullopt},
        {"a float hiding the parameter", "float Volume_3D = 1.0; c = vol3D(col, uv, Volume_3D);", std::nullopt},
        {"an int hiding the parameter", "int Depth = 1; c = vol3D(col, uv, Depth);", std::nullopt},
        {"a macro hiding the parameter", "#define Depth 1.0\nc = vol3D(col, uv, Depth);", std::nullopt},
        {"unclosed call", "c = vol3D(col, uv, Volume_3D;", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::LightReliefAmounts(c.body), c.want) << c.name;
}

TEST(LightReliefAmounts, LeavingTheReliefOutSetsItsDefineOnly)
{
    const std::string text = fx::AssembleMainText("void main() { fragColor = vec4(1.0); }", fx::MainProgramSwitches{});
    // Has to hold first, otherwise the later check that the line is gone would pass for nothing.
    // The define does not come from DeclarationBlock, whose exact text is checked above.
    ASSERT_NE(text.find("#define FX_LIGHT_RELIEF 1\n"), std::string::npos);
    const std::string without = fx::WithoutMainFeatures(text, false, false, true);
    EXPECT_EQ(without.find("#define FX_LIGHT_RELIEF 1\n"), std::string::npos);
    // Only the digit changes from 1 to 0, so the length stays the same. With all three switches
    // false the text comes back untouched.
    EXPECT_EQ(without.size(), text.size());
    EXPECT_NE(without.find("#define FX_LIGHT_RELIEF 0\n"), std::string::npos);
    EXPECT_EQ(fx::WithoutMainFeatures(text, false, false, false), text);
}

TEST(Variants, PreAndStateTexts)
{
    struct Case {
        fx::Variant variant;
        const char* define;
        const char* otherDefine;
        const char* wrapper;
    };
    // The wrappers differ in their lower limit: the pre pass keeps negative values down to -65000,
    // while the state pass cuts them off at 0.
    const Case cases[] = {
        {fx::Variant::Pre, "#define FX_PRE 1\n", "FX_STATE",
         "void main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }"},
        {fx::Variant::State, "#define FX_STATE 1\n", "FX_PRE",
         "void main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.define);
        const std::string text = fx::AssembleVariantText(kBody, c.variant);
        // Shorter than the main declarations: one define, the two coordinates and the reveal
        // sampler. The inertia sampler and its uniform are left out.
        const std::string block = std::string(c.define) +
            "vec2 fxUV;\n"
            "vec2 fxUV0;\n"
            "uniform sampler2D revealField;\n";
        ASSERT_TRUE(StartsWith(text, block));
        const std::string safe = fx::shaders::kSafeMathGLSL;
        EXPECT_EQ(text.compare(block.size(), safe.size(), safe), 0);
        // The same routing rule as for the main text: after the safe block no direct call may
        // remain, in the variant's wrapper either.
        EXPECT_FALSE(HasUnsafeCall(text.substr(block.size() + safe.size())));

        // The wrapper on its own line at the very end.
        EXPECT_TRUE(EndsWith(text, "\n" + std::string(c.wrapper) + "\n"));

        // Entry point renamed to the unused name; i_uv left as it is.
        const std::string expectedBody =
            "\n#define SETUP vec2 uv = i_uv / maxUV;\n"
            "vec2 my_i_uv; // i_uv in a comment\n"
            "float k(float x) { return fxSqrt(x) + inversesqrt(x) + fxLog2(x) + fxLog (x) + mysqrt(x); }\n"
            "void fxUnusedMainVexa() { SETUP my_i_uv = i_uvi_uv; fragColor = vec4(sqrt\n(1.0)); }\n"
            "void main() {}\n";
        // Unlike the main text the body keeps i_uv, and its first entry point gets a name that the
        // variant's wrapper does not call. That frees "void main()" for the wrapper.
        EXPECT_EQ(Between(text, "//<<", "//>>"), expectedBody);
        EXPECT_EQ(text.find("fxMainVexa"), std::string::npos);
        // Each text sets just its own switch. A mention of the other one, even in a library
        // comment, fails here.
        EXPECT_EQ(text.find(c.otherDefine), std::string::npos);
        EXPECT_EQ(text.find("FX_GENERIC_INERTIA"), std::string::npos);
        EXPECT_EQ(text.find("inertiaField"), std::string::npos);
        // The library is part of both variants, so fxPre and fxState can use its functions just as
        // the main body can.
        EXPECT_NE(text.find("VexaFX common"), std::string::npos);
    }
}
