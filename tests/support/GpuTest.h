// Shared fixture and helpers of the shader tests: a headless GL context per test, one
// ShaderEval released in TearDown, library programs built the way the effect programs
// are, and tables of GLSL expressions evaluated one texel per case.
#pragma once

#include "EglContext.h"
#include "ShaderEval.h"
#include "fx/ShaderAssembly.h"
#include "fx/shaders/SafeMath.h"
#include "fx/shaders/ShaderLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace shadertest {

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!mContext.create()) {
            // A run on a driver asked for by name must not pass without it.
            if (testsupport::RequestedGlDriver()) FAIL() << "no headless GL context: " << mContext.error();
            GTEST_SKIP() << "no headless GL context: " << mContext.error();
        }
        ASSERT_TRUE(mContext.makeCurrent());
        ASSERT_TRUE(testsupport::loadGlEntryPoints());
        mReady = true;
    }

    void TearDown() override
    {
        if (mReady) {
            eval.release();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        mContext.destroy();
    }

    testsupport::ShaderEval eval;
    // For tests that make another context current and come back to this one.
    testsupport::EglContext& Context() { return mContext; }

private:
    testsupport::EglContext mContext;
    bool mReady = false;
};

// The uniforms the library takes from the program header, then the framework
// declarations that precede it in the effect programs.
inline std::string LibraryHeader(bool withInertiaDeclarations = true)
{
    std::string text = "#version 410 core\n"
                       "out vec4 fragColor;\n"
                       "uniform vec2 resolution;\n"
                       "uniform float time;\n"
                       "uniform sampler2D inputTexture;\n"
                       "uniform float Scope;\n"
                       "uniform float Mask_Source;\n"
                       "uniform float Luma_Key;\n"
                       "uniform float Inertia;\n";
    text += withInertiaDeclarations
        ? "uniform sampler2D revealField; uniform sampler2D inertiaField; uniform float fxInertiaPre;\n"
        : "uniform sampler2D revealField;\n";
    return text;
}

// A fragment program of the library and body, with the safe-math rewrite as the
// assembly applies it (or without, to check the text as written).
inline std::string LibraryProgram(const std::string& body, bool safeMath = true)
{
    if (!safeMath) return LibraryHeader() + fx::shaders::ShaderLibrary() + body;
    return LibraryHeader() + fx::shaders::kSafeMathGLSL + fx::ApplySafeMath(fx::shaders::ShaderLibrary() + body);
}

// One case of an expression table: a GLSL expression of type vec4 and its expected
// value. Expressions may use the uniforms z (0.0), nanv (NaN) and infv (+inf), which
// keep the compiler from folding them into constants.
struct ExprCase {
    std::string expr;
    float want[4];
    float tol = 1e-5f;
};

constexpr char kExprUniforms[] = "uniform float z;\nuniform float nanv;\nuniform float infv;\n";

// The body of a program that writes case i into texel (i, 0).
inline std::string ExprBody(const std::vector<ExprCase>& cases)
{
    std::string body = "vec4 evalCase(int i)\n{\n";
    for (size_t i = 0; i < cases.size(); ++i)
        body += "    if (i == " + std::to_string(i) + ") return vec4(" + cases[i].expr + ");\n";
    body += "    return vec4(-12345.0);\n}\n";
    body += "void main() { fragColor = evalCase(int(gl_FragCoord.x)); }\n";
    return body;
}

inline void SetExprUniforms(testsupport::ShaderEval& eval)
{
    eval.setFloat("z", 0.0f);
    eval.setFloat("nanv", std::numeric_limits<float>::quiet_NaN());
    eval.setFloat("infv", std::numeric_limits<float>::infinity());
}

// Renders the cases (program already built and its uniforms set) and checks each.
inline void ExpectCases(testsupport::ShaderEval& eval, const std::vector<ExprCase>& cases)
{
    const testsupport::FloatImage image = eval.render(static_cast<int>(cases.size()), 1);
    ASSERT_FALSE(image.empty()) << eval.log();
    for (size_t i = 0; i < cases.size(); ++i) {
        const float* got = image.at(static_cast<int>(i), 0);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(got[c], cases[i].want[c], cases[i].tol) << cases[i].expr << " component " << c;
        }
    }
}

} // namespace shadertest
