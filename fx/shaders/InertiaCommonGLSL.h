// GLSL shared by the inertia probe and the inertia tiles' block pass, joined behind
// their version line by InertiaPrograms.cpp: the still bound both test the spring
// displacement against, so that the blocks mark exactly the texels the probe passes.
#pragma once

namespace fx::shaders {

// -- Still bound --  Out: kStillBound.
constexpr char kInertiaStillBoundGLSL[] = R"glsl(
// The main wrapper leaves its coordinate exactly as it is while the averaged displacement
// is no longer than 0.0015, where its fade begins; every average is a convex combination
// of texels, so texels no longer than this bound cannot move a pixel. The margin below
// 0.0015 covers the rounding of the filtering.
const float kStillBound = 0.0014;
)glsl";

} // namespace fx::shaders
