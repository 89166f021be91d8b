// GLSL shared by the debris programs, joined behind their version line by
// DebrisPrograms.cpp: the one hash all randomness comes from, and the layout of the
// piece look records that the look pass writes and the reach and render passes read.
#pragma once

namespace fx::shaders {

// -- Debris hash --  In: p.  Out: h21(p) in 0..1.
constexpr char kDebrisHashGLSL[] = R"glsl(
float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}
)glsl";

// -- Debris look records --  In: lookTex (96 x 8).  Out: look(row, i), the row constants, distanceToSegment, kShadowStrip.
constexpr char kDebrisLookGLSL[] = R"glsl(
uniform sampler2D lookTex;

// Row r of piece i's look record (texel i, r of lookTex).
const int kLookReach = 0;  // A, B: the segment of the capsule where the piece can show (P space)
const int kLookShadow = 1; // shadow denominator, shadow strength (0: none), cp (centre on screen)
const int kLookMotion = 2; // flutter offset x, blur squeeze (0: none), e.x, e.y (travel direction)
const int kLookTurn = 3;   // cos a, sin a, fore, 1 in the front layer
const int kLookLight = 4;  // diffuse factor, highlight, floor bounce factor, variety
const int kLookFade = 5;   // endB, coverage factor, far dimming, growth
const int kLookShape = 6;  // values of the shape in use (DebrisLookFS)
const int kLookSize = 7;   // the capsule's radius, sz (radius now), life, ext (reach around cp)
vec4 look(int row, int i) { return texelFetch(lookTex, ivec2(i, row), 0); }

// Distance from p to the segment a-b (a point when a equals b).
float distanceToSegment(vec2 p, vec2 a, vec2 b)
{
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-20), 0.0, 1.0);
    return length(p - a - ab * t);
}

// Floor shadows fall in the bottom strip of the picture. Farther than
// sqrt(17 x denominator) sideways a shadow is weaker than 2^-24 (at most 0.5 exp(-17))
// and counts as none.
const float kShadowStrip = 0.08;
float shadowReach(float denominator) { return sqrt(17.0 * denominator); }
)glsl";

} // namespace fx::shaders
