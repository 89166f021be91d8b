// The complete texts of the debris programs: each pass body behind the version line and
// the GLSL blocks it shares with the others. Built once.
#pragma once

#include <string>

namespace fx::shaders {

const std::string& DebrisSimulationSource();
const std::string& DebrisAtlasSource();
const std::string& DebrisLookSource();
const std::string& DebrisReachSource();
// The render fragment text behind its version line and its FX_DEBRIS_SHAPE define.
const std::string& DebrisRenderText();
// A render fragment source: `renderText` built for one shape variant.
std::string DebrisRenderVariant(const std::string& renderText, int shape);

} // namespace fx::shaders
