// The safe math block on the GPU: its guarded edge cases give finite, defined answers,
// ordinary inputs give the built-ins' answers, and only the listed overloads exist.
#include "GpuTest.h"

namespace {

using shadertest::ExprCase;
using SafeMath = shadertest::GpuTest;

// Puts together a complete fragment shader without the shared library. The version line comes
// first because GLSL allows only comments and white space before it, and body comes last so that
// it can call the fx functions declared above it.
std::string SafeMathProgram(const std::string& body)
{
    return std::string("#version 410 core\nout vec4 fragColor;\n") + shadertest::kExprUniforms +
        fx::shaders::kSafeMathGLSL + body;
}

constexpr float kPi = 3.14159265f;

// Each case fills the four components of one vec4 and lists the values wanted, some with a
// tolerance of their own. The wanted values hold for z equal to 0. For example, fxSmoothstep(1.0,
// 0.0, 0.25) has t = (0.25 - 1) / (0 - 1) = 0.75, and t * t * (3 - 2t) gives 0.84375.
TEST_F(SafeMath, EdgeCasesGiveDefinedAnswers)
{
    // Zero and negative input must both give the logarithm of the 1e-30 floor, about -69.08 here
    // and -99.66 in base 2.
    const float log1e30 = std::log(1e-30f);
    const float log2of1e30 = std::log2(1e-30f);
    // Results too small for the tolerance are scaled up before they are compared: fxPow(-8.0, 1.0
    // / 3.0) is the cube root of 1e-30, which is 1e-10, and times 1e10 it must be 1. For fxAtan,
    // two arguments of 1e-25 count as a zero pair and give 0 instead of pi / 4, while -1.0 with
    // -1.0e-25 still gives -pi / 2.
    const std::vector<ExprCase> cases = {
        // Equal edges: a hard step at the edge.
        {"fxSmoothstep(0.5 + z, 0.5, 0.49), fxSmoothstep(0.5 + z, 0.5, 0.5), fxSmoothstep(0.5 + z, 0.5, 0.8), 0.0",
         {0, 1, 1, 0}},
        // Reversed edges mirror the rising curve.
        {"fxSmoothstep(1.0 + z, 0.0, 0.25), fxSmoothstep(0.0 + z, 1.0, 0.75), fxSmoothstep(1.0 + z, 0.0, 2.0), "
         "fxSmoothstep(1.0 + z, 0.0, -1.0)",
         {0.84375f, 0.84375f, 0, 1}},
        {"fxSmoothstep(0.0 + z, 1.0, vec4(-1.0, 0.25, 0.5, 2.0))", {0, 0.15625f, 0.5f, 1}},
        {"fxSmoothstep(0.0 + z, 2.0, vec3(0.5, 1.0, 3.0)), fxSmoothstep(0.0 + z, 1.0, vec2(0.25)).x",
         {0.15625f, 0.5f, 1, 0.15625f}},
        {"fxSmoothstep(vec2(0.0, 1.0) + z, vec2(1.0, 0.0), vec2(0.25)), fxSmoothstep(vec2(0.3) + z, vec2(0.3), "
         "vec2(0.2, 0.3))",
         {0.15625f, 0.84375f, 0, 1}},
        {"fxSmoothstep(vec3(0.5) + z, vec3(0.5, 0.0, 0.0), vec3(0.5, 0.25, 0.1)), 0.0", {1, 0.5f, 0.896f, 0}},
        {"fxSmoothstep(vec4(0.0, 1.0, 2.0, 2.0) + z, vec4(1.0, 0.0, 2.0, 4.0), vec4(0.5, 0.75, 1.0, 3.0))",
         {0.5f, 0.15625f, 0, 0.5f}},
        // Zero vectors get a fixed direction; others are normalised.
        {"fxNormalize(vec3(z)), fxNormalize(vec2(z)).x", {0, 0, 1, 0}},
        {"fxNormalize(vec4(z))", {0, 0, 0, 0}},
        {"fxNormalize(vec2(z)), fxNormalize(vec2(3.0, 4.0) + z)", {0, 0, 0.6f, 0.8f}},
        {"fxNormalize(vec3(0.0, 3.0, 4.0) + z), 0.0", {0, 0.6f, 0.8f, 0}},
        {"fxNormalize(vec4(2.0, 0.0, 0.0, 0.0) + z)", {1, 0, 0, 0}},
        // Negative bases are raised from 1e-30: tiny for positive exponents, never NaN.
        {"fxPow(-2.0 + z, 2.0), fxPow(-8.0 + z, 1.0 / 3.0) * 1e10, fxPow(2.0 + z, 3.0), fxPow(z, 0.0)",
         {0, 1, 8, 1},
         1e-4f},
        {"fxPow(vec2(-1.0, 4.0) + z, vec2(2.0, 0.5)), fxPow(vec3(9.0) + z, vec3(0.5)).x, "
         "fxPow(vec4(-3.0) + z, vec4(1.0)).y * 1e30",
         {0, 2, 3, 1},
         1e-4f},
        {"fxSqrt(-4.0 + z), fxSqrt(vec2(-1.0, 4.0) + z), fxSqrt(vec3(9.0) + z).z", {0, 0, 2, 3}},
        {"fxSqrt(vec4(-1.0, 0.0, 4.0, 9.0) + z)", {0, 0, 2, 3}},
        {"fxLog(z), fxLog(vec3(1.0, 2.718281828, -1.0) + z)", {log1e30, 0, 1, log1e30}, 1e-3f},
        {"fxLog2(z), fxLog2(vec3(8.0, 0.5, -5.0) + z)", {log2of1e30, 3, -1, log2of1e30}, 1e-3f},
        // atan(0, 0) is 0; elsewhere the built-in's quadrants.
        {"fxAtan(z, z), fxAtan(1.0 + z, 0.0), fxAtan(z, -1.0), fxAtan(1.0 + z)", {0, kPi / 2, kPi, kPi / 4}},
        {"fxAtan(-1.0 + z, -1.0e-25), fxAtan(1.0e-25 + z, 1.0e-25), 0.0, 0.0", {-kPi / 2, 0, 0, 0}},
    };
    // One program holds all the cases, so a single expression that doesn't compile stops the test
    // here. ExprBody and ExpectCases must get the same vector, or results would be compared with
    // the wrong values.
    ASSERT_TRUE(eval.build(SafeMathProgram(shadertest::ExprBody(cases)))) << eval.log();
    shadertest::SetExprUniforms(eval);
    shadertest::ExpectCases(eval, cases);
}

// Finite inputs that make the built-ins NaN or infinite give finite results.
TEST_F(SafeMath, FiniteInputsGiveFiniteResults)
{
    // The vec4 constructor turns a bool into 1.0 or 0.0, so a wanted 0 means that the NaN or
    // infinity check came out false.
    const std::vector<ExprCase> cases = {
        {"vec4(isnan(fxPow(-1.0 + z, 0.5)), isinf(fxLog(z)), isnan(fxSqrt(-1.0 + z)), isnan(fxAtan(z, z)))",
         {0, 0, 0, 0}},
        {"vec4(isnan(fxNormalize(vec3(z)).x), isnan(fxNormalize(vec2(z)).x), isnan(fxNormalize(vec4(z)).x), "
         "isnan(fxSmoothstep(z, z, z)))",
         {0, 0, 0, 0}},
        {"vec4(isinf(fxLog2(z)), isnan(fxLog(-1.0 + z)), isnan(fxLog2(vec3(-1.0) + z).x), "
         "isinf(fxSmoothstep(1.0 + z, 1.0, infv)))",
         {0, 0, 0, 0}},
    };
    ASSERT_TRUE(eval.build(SafeMathProgram(shadertest::ExprBody(cases)))) << eval.log();
    shadertest::SetExprUniforms(eval);
    shadertest::ExpectCases(eval, cases);
}

// Calls outside the listed overloads must not compile; every listed one must.
TEST_F(SafeMath, HasExactlyTheListedOverloads)
{
    struct Call {
        const char* expr;
        bool compiles;
    };
    // A row that must compile may add up several overloads, since one missing overload fails the
    // whole row. A row that must fail holds a single call, because in a sum one rejected call
    // would hide another that compiles. GLSL doesn't widen a scalar argument to a vector, so
    // fxPow(vec3(1.0), 2.0) compiles only if such an overload is declared.
    const Call kCalls[] = {
        {"fxPow(1.0, 2.0)", true},
        {"fxPow(vec2(1.0), vec2(2.0)).x", true},
        {"fxPow(vec3(1.0), vec3(2.0)).x", true},
        {"fxPow(vec4(1.0), vec4(2.0)).x", true},
        {"fxSqrt(1.0) + fxSqrt(vec2(1.0)).x + fxSqrt(vec3(1.0)).x + fxSqrt(vec4(1.0)).x", true},
        {"fxLog(1.0) + fxLog(vec3(1.0)).x", true},
        {"fxLog2(1.0) + fxLog2(vec3(1.0)).x", true},
        {"fxAtan(1.0, 2.0) + fxAtan(0.5)", true},
        {"fxNormalize(vec2(1.0)).x + fxNormalize(vec3(1.0)).x + fxNormalize(vec4(1.0)).x", true},
        {"fxSmoothstep(0.0, 1.0, 0.5) + fxSmoothstep(0.0, 1.0, vec2(0.5)).x + fxSmoothstep(0.0, 1.0, vec3(0.5)).x"
         " + fxSmoothstep(0.0, 1.0, vec4(0.5)).x",
         true},
        {"fxSmoothstep(vec2(0.0), vec2(1.0), vec2(0.5)).x + fxSmoothstep(vec3(0.0), vec3(1.0), vec3(0.5)).x"
         " + fxSmoothstep(vec4(0.0), vec4(1.0), vec4(0.5)).x",
         true},
        {"fxLog(vec2(1.0)).x", false},
        {"fxLog(vec4(1.0)).x", false},
        {"fxLog2(vec2(1.0)).x", false},
        {"fxAtan(vec4(1.0), vec4(1.0)).x", false},
        {"fxAtan(vec2(1.0)).x", false},
        {"fxNormalize(1.0)", false},
        {"fxPow(vec3(1.0), 2.0).x", false},
        {"fxSmoothstep(vec2(0.0), vec2(1.0), 0.5)", false},
        {"fxSmoothstep(vec3(0.0), 1.0, vec3(0.5)).x", false},
    };
    for (const Call& call : kCalls) {
        const std::string body = std::string("void main() { fragColor = vec4(") + call.expr + "); }\n";
        // The return value of build is the result under test, so nothing is rendered. EXPECT lets
        // the remaining calls be tried after a mismatch.
        EXPECT_EQ(eval.build(SafeMathProgram(body)), call.compiles) << call.expr << "\n" << eval.log();
    }
}

} // namespace
