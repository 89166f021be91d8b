// The complete texts of the inertia programs that test the still bound: each pass body
// behind the version line and the bound (InertiaCommonGLSL.h). Built once.
#pragma once

#include <string>

namespace fx::shaders {

const std::string& InertiaProbeSource();
const std::string& InertiaBlocksSource();

} // namespace fx::shaders
