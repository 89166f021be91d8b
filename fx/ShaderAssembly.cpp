/*
 * Builds fragment shader text by string search and replacement, without parsing GLSL. For the main
 * text, the effect's entry point and texture coordinate are renamed, the body is set between
 * library and wrapper, the math calls are redirected, and the declarations and safe-math layer go
 * in front. The variant text takes a similar path with its own opening block and wrapper.
 * WithoutMainFeatures edits finished text, so it depends on the exact define lines that
 * DeclarationBlock writes.
 */
#include "fx/ShaderAssembly.h"

#include "fx/shaders/MainWrapper.h"
#include "fx/shaders/SafeMath.h"
#include "fx/shaders/ShaderLibrary.h"

#include <algorithm>
#include <regex>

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
    // Only the first occurrence in this exact spelling is renamed; text without one comes back
    // unchanged. The size less one drops the closing zero byte.
    const size_t pos = text.find(kEntryPoint);
    if (pos != std::string::npos) text.replace(pos, sizeof(kEntryPoint) - 1, newName);
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    size_t pos = text.find(from);
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Goes on after the inserted text, so a replacement that contains `from` is not replaced
        // again.
        pos = text.find(from, pos + to.size());
    }
    return text;
}

// The text with every comment blanked out (line breaks kept).
std::string withoutComments(std::string text)
{
    // Overwrites rather than deletes, so offsets stay the same and words on either side of a
    // comment do not join.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '/' || (text[i + 1] != '/' && text[i + 1] != '*')) continue;
        const bool line = text[i + 1] == '/';
        const size_t end = line ? text.find('\n', i) : text.find("*/", i + 2);
        const size_t stop = end == std::string::npos ? text.size() : (line ? end : end + 2);
        for (size_t k = i; k < stop; ++k)
            if (text[k] != '\n') text[k] = ' ';
        i = stop - 1;
    }
    return text;
}

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool isPlainName(const std::string& s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), isIdentifierChar);
}

// The last top-level argument of the call whose "(" is at `open`; nullopt when the
// parentheses do not close.
std::optional<std::string> lastArgument(const std::string& text, size_t open)
{
    // The opening parenthesis itself raises depth to 1, so only this call's own commas move start.
    // In "(p, vec2(1, 2), amt)" the comma inside vec2 is met at depth 2 and skipped, and "amt" is
    // returned.
    int depth = 0;
    size_t start = open + 1;
    for (size_t k = open; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return trimmed(text.substr(start, k - start));
        } else if (c == ',' && depth == 1) {
            start = k + 1;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> LightReliefAmounts(const std::string& body)
{
    const std::string text = withoutComments(body);
    std::vector<std::string> names;
    const std::regex use("(^|[^A-Za-z0-9_.])(vol3DPM|vol3D)(?![A-Za-z0-9_])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), use); it != std::sregex_iterator(); ++it) {
        // Measured from group 2, because the match may begin with the character before the name.
        size_t k = static_cast<size_t>(it->position(2) + it->length(2));
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
        if (k >= text.size() || text[k] != '(') return std::nullopt;
        const std::optional<std::string> amount = lastArgument(text, k);
        // One unreadable call voids the whole result, since a partial list would miss an amount.
        // Arguments such as "0.5" and "a*2" are refused here.
        if (!amount || !isPlainName(*amount)) return std::nullopt;
        if (std::find(names.begin(), names.end(), *amount) == names.end()) names.push_back(*amount);
    }
    for (const std::string& name : names) {
        // The name has passed isPlainName, so it needs no regex escaping.
        const std::regex hiding("(float|double|int|uint|define)\\s+" + name + "(?![A-Za-z0-9_])");
        if (std::regex_search(text, hiding)) return std::nullopt;
    }
    return names;
}

std::string SafeSubstitute(const std::string& source, const std::string& name, const std::string& replacement)
{
    if (name.empty()) return source;
    std::string text = source;
    size_t pos = text.find(name);
    while (pos != std::string::npos) {
        size_t resume = pos;
        // Testing position 0 first avoids reading before the text. With sqrt as the name,
        // "inversesqrt(" is left alone.
        const bool startsIdentifier = pos == 0 || !(isIdentifierChar(text[pos - 1]) || text[pos - 1] == '.');
        if (startsIdentifier) {
            size_t k = pos + name.size();
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
            // Only blanks follow, so no later occurrence can have a parenthesis after it.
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
    // The order of the pairs is free: "log" does not match "log2(", and the case-sensitive search
    // does not find "log" in fxLog.
    for (const auto& pair : kPairs) result = SafeSubstitute(result, pair[0], pair[1]);
    return result;
}

std::string DeclarationBlock(const MainProgramSwitches& switches)
{
    std::string block;
    // WithoutMainFeatures looks for the inertia, 3D and reveal lines character by character; a
    // changed space here would make it do nothing.
    block += std::string("#define FX_GENERIC_INERTIA ") + (switches.genericInertia ? "1" : "0") + "\n";
    block += std::string("#define FX_MAKE_3D ") + (switches.with3D ? "1" : "0") + "\n";
    block += std::string("#define FX_MOTION_REVEAL ") + (switches.motionReveal ? "1" : "0") + "\n";
    block += std::string("#define FX_BRAND ") + (switches.brandKit ? "1" : "0") + "\n";
    // Defined only with the switch, so that the text without it stays as it was.
    if (switches.maskView) block += "#define FX_MASK_VIEW 1\n";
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
    // The safe-math block stays outside ApplySafeMath: a sqrt call inside it would be turned into
    // fxSqrt, which could make that function call itself.
    return DeclarationBlock(switches) + shaders::kSafeMathGLSL +
        ApplySafeMath(shaders::ShaderLibrary() + body + shaders::kMainWrapperGLSL);
}

std::string WithoutMainFeatures(const std::string& mainText, bool studio3D, bool motionReveal, bool lightRelief,
                                bool genericInertia)
{
    std::string text = mainText;
    if (genericInertia)
        text = replaceAll(text, "#define FX_GENERIC_INERTIA 1\n", "#define FX_GENERIC_INERTIA 0\n");
    // DeclarationBlock does not write this define, so the replacement acts only on text that got
    // the line elsewhere.
    if (lightRelief) text = replaceAll(text, "#define FX_LIGHT_RELIEF 1\n", "#define FX_LIGHT_RELIEF 0\n");
    if (studio3D) text = replaceAll(text, "#define FX_MAKE_3D 1\n", "#define FX_MAKE_3D 0\n");
    if (motionReveal) text = replaceAll(text, "#define FX_MOTION_REVEAL 1\n", "#define FX_MOTION_REVEAL 0\n");
    return text;
}

std::string AssembleVariantText(const std::string& effectSource, Variant variant)
{
    const bool pre = variant == Variant::Pre;
    const std::string body = renameEntryPoint(effectSource, "void fxUnusedMainVexa()");
    // One flag picks both the opening block and the closing wrapper, so the two stay a matching
    // pair.
    return std::string(pre ? shaders::kPreVariantBlock : shaders::kStateVariantBlock) + shaders::kSafeMathGLSL +
        ApplySafeMath(shaders::ShaderLibrary() + body + (pre ? shaders::kPreWrapperGLSL : shaders::kStateWrapperGLSL));
}

} // namespace fx
