#include "fx/ShaderAssembly.h"

#include "fx/shaders/MainWrapper.h"
#include "fx/shaders/SafeMath.h"
#include "fx/shaders/ShaderLibrary.h"

namespace fx {
namespace {

constexpr char kEntryPoint[] = "void main()";

bool isIdentifierChar(char c)
{
    // C-locale test, independent of the process locale.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string renameEntryPoint(std::string text, const char* newName)
{
    const size_t pos = text.find(kEntryPoint);
    if (pos != std::string::npos) text.replace(pos, sizeof(kEntryPoint) - 1, newName);
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    size_t pos = text.find(from);
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos = text.find(from, pos + to.size());
    }
    return text;
}

} // namespace

std::string SafeSubstitute(const std::string& source, const std::string& name, const std::string& replacement)
{
    if (name.empty()) return source;
    std::string text = source;
    size_t pos = text.find(name);
    while (pos != std::string::npos) {
        size_t resume = pos;
        const bool startsIdentifier = pos == 0 || !(isIdentifierChar(text[pos - 1]) || text[pos - 1] == '.');
        if (startsIdentifier) {
            size_t k = pos + name.size();
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
            if (k >= text.size()) break;
            if (text[k] == '(') {
                text.replace(pos, name.size(), replacement);
                resume = pos + replacement.size() - 1;
            }
        }
        pos = text.find(name, resume + 1);
    }
    return text;
}

std::string ApplySafeMath(const std::string& text)
{
    static const char* const kPairs[][2] = {
        {"smoothstep", "fxSmoothstep"},
        {"normalize", "fxNormalize"},
        {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},
        {"atan", "fxAtan"},
        {"log2", "fxLog2"},
        {"log", "fxLog"},
    };
    std::string result = text;
    for (const auto& pair : kPairs) result = SafeSubstitute(result, pair[0], pair[1]);
    return result;
}

std::string DeclarationBlock(const MainProgramSwitches& switches)
{
    std::string block;
    block += std::string("#define FX_GENERIC_INERTIA ") + (switches.genericInertia ? "1" : "0") + "\n";
    block += std::string("#define FX_MAKE_3D ") + (switches.with3D ? "1" : "0") + "\n";
    block += std::string("#define FX_MOTION_REVEAL ") + (switches.motionReveal ? "1" : "0") + "\n";
    block += std::string("#define FX_BRAND ") + (switches.brandKit ? "1" : "0") + "\n";
    block += "vec2 fxUV;\n";
    block += "vec2 fxUV0;\n";
    block += "uniform sampler2D revealField;\n";
    block += "uniform sampler2D inertiaField;\n";
    block += "uniform float fxInertiaPre;\n";
    return block;
}

std::string AssembleMainText(const std::string& effectSource, const MainProgramSwitches& switches)
{
    const std::string body = replaceAll(renameEntryPoint(effectSource, "void fxMainVexa()"), "i_uv", "fxUV");
    return DeclarationBlock(switches) + shaders::kSafeMathGLSL +
        ApplySafeMath(shaders::ShaderLibrary() + body + shaders::kMainWrapperGLSL);
}

std::string WithoutMainFeatures(const std::string& mainText, bool studio3D, bool motionReveal)
{
    std::string text = mainText;
    if (studio3D) text = replaceAll(text, "#define FX_MAKE_3D 1\n", "#define FX_MAKE_3D 0\n");
    if (motionReveal) text = replaceAll(text, "#define FX_MOTION_REVEAL 1\n", "#define FX_MOTION_REVEAL 0\n");
    return text;
}

std::string AssembleVariantText(const std::string& effectSource, Variant variant)
{
    const bool pre = variant == Variant::Pre;
    const std::string body = renameEntryPoint(effectSource, "void fxUnusedMainVexa()");
    return std::string(pre ? shaders::kPreVariantBlock : shaders::kStateVariantBlock) + shaders::kSafeMathGLSL +
        ApplySafeMath(shaders::ShaderLibrary() + body + (pre ? shaders::kPreWrapperGLSL : shaders::kStateWrapperGLSL));
}

} // namespace fx
