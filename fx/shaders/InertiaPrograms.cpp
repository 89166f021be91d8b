/*
 * Assembles each shader text on its first request and keeps it.
 */
#include "fx/shaders/InertiaPrograms.h"

#include "fx/shaders/InertiaCommonGLSL.h"
#include "fx/shaders/InertiaProbeFS.h"
#include "fx/shaders/InertiaTilesFS.h"

namespace fx::shaders {
namespace {
// GLSL accepts only whitespace or comments before this line.
constexpr char kVersion[] = "#version 410 core\n";
}

const std::string& InertiaProbeSource()
{
    static const std::string text = std::string(kVersion) + kInertiaStillBoundGLSL + kInertiaProbeFS;
    return text;
}

const std::string& InertiaBlocksSource()
{
    // kStillBound must be declared before the body uses it.
    static const std::string text = std::string(kVersion) + kInertiaStillBoundGLSL + kInertiaBlocksFS;
    return text;
}

} // namespace fx::shaders
