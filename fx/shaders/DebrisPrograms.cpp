/*
 * Joins GLSL fragments into complete shader sources, building each fixed text on first call and
 * returning a reference that stays valid until the program's static data is destroyed. The render
 * text alone lacks a version line, so it must pass through the variant builder before compiling.
 */
#include "fx/shaders/DebrisPrograms.h"

#include "fx/shaders/DebrisAtlasFS.h"
#include "fx/shaders/DebrisCommonGLSL.h"
#include "fx/shaders/DebrisLookFS.h"
#include "fx/shaders/DebrisReachFS.h"
#include "fx/shaders/DebrisRenderFS.h"
#include "fx/shaders/DebrisSimFS.h"
#include "fx/shaders/ExactBilinearGLSL.h"
#include "fx/shaders/IntegerHashGLSL.h"

namespace fx::shaders {
namespace {
constexpr char kVersion[] = "#version 410 core\n";
}

const std::string& DebrisSimulationSource()
{
    // Order matters: draw() and drawKey() in the debris hashes call mixBits, which GLSL needs
    // declared earlier.
    static const std::string text = std::string(kVersion) + kIntegerHashGLSL + kDebrisHashGLSL + kExactBilinearGLSL +
        kDebrisSimFS;
    return text;
}

const std::string& DebrisAtlasSource()
{
    static const std::string text = std::string(kVersion) + kDebrisAtlasFS;
    return text;
}

const std::string& DebrisLookSource()
{
    static const std::string text = std::string(kVersion) + kIntegerHashGLSL + kDebrisHashGLSL + kDebrisLookFS;
    return text;
}

const std::string& DebrisReachSource()
{
    static const std::string text = std::string(kVersion) + kDebrisLookGLSL + kDebrisReachFS;
    return text;
}

const std::string& DebrisRenderText()
{
    static const std::string text = std::string(kDebrisLookGLSL) + kDebrisRenderFS;
    return text;
}

std::string DebrisRenderVariant(const std::string& renderText, int shape)
{
    // The define follows the version line, which GLSL requires first, and precedes the #if tests;
    // shape 3 keeps only the drop's code, and 8 falls to the #else block.
    return std::string(kVersion) + "#define FX_DEBRIS_SHAPE " + std::to_string(shape) + "\n" + renderText;
}

} // namespace fx::shaders
