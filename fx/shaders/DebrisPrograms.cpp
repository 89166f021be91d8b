#include "fx/shaders/DebrisPrograms.h"

#include "fx/shaders/DebrisAtlasFS.h"
#include "fx/shaders/DebrisCommonGLSL.h"
#include "fx/shaders/DebrisReachFS.h"
#include "fx/shaders/DebrisRenderFS.h"
#include "fx/shaders/DebrisSimFS.h"

namespace fx::shaders {
namespace {
constexpr char kVersion[] = "#version 410 core\n";
}

const std::string& DebrisSimulationSource()
{
    static const std::string text = std::string(kVersion) + kDebrisHashGLSL + kDebrisSimFS;
    return text;
}

const std::string& DebrisAtlasSource()
{
    static const std::string text = std::string(kVersion) + kDebrisAtlasFS;
    return text;
}

const std::string& DebrisReachSource()
{
    static const std::string text = std::string(kVersion) + kDebrisReachGLSL + kDebrisReachFS;
    return text;
}

const std::string& DebrisRenderSource()
{
    static const std::string text = std::string(kVersion) + kDebrisHashGLSL + kDebrisReachGLSL + kDebrisRenderFS;
    return text;
}

} // namespace fx::shaders
