// The complete fragment texts of the debris programs: each pass body behind the version
// line and the GLSL blocks it shares with the others. Built once.
#pragma once

#include <string>

namespace fx::shaders {

const std::string& DebrisSimulationSource();
const std::string& DebrisAtlasSource();
const std::string& DebrisReachSource();
const std::string& DebrisRenderSource();

} // namespace fx::shaders
