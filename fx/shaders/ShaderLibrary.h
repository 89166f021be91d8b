// The shared shader library every effect program is compiled with, joined from its
// pieces in the order GLSL needs (each function before its first use).
#pragma once

#include <string>

namespace fx::shaders {

// The complete library text: "VexaFX common" up to "end common", the physics
// accessors, the studio relief, hudOver and the brand kit. No version line. Built once.
const std::string& ShaderLibrary();

} // namespace fx::shaders
