// GLSL shared by the debris programs, joined behind their version line by
// DebrisPrograms.cpp: the hashes their randomness comes from, and the layout of the
// piece look records that the look pass writes and the reach and render passes read.
#pragma once

namespace fx::shaders {

// -- Debris hashes (behind kIntegerHashGLSL) --  In: p; or a step counter, a piece and a stream.  Out: h21(p), draw(key, stream) in 0..1.
// h21 is sound only for small arguments: fract(x * 456.21) of a float x above a few
// thousand keeps a few bits, so it serves fixed arguments only (a piece's own constant).
// Everything drawn anew per frame or per clock step comes from draw(): an integer hash
// of the step counter, the piece and the stream (which draw it is), as good at frame
// 1,000,000 as at frame 1, uniform in steps of 2^-24.
constexpr char kDebrisHashGLSL[] = R"glsl(
float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// The key of piece `piece`'s draws at step `step` (a frame number or a clock step).
uint drawKey(int step, int piece) { return mixBits(mixBits(uint(step)) + uint(piece)); }
float draw(uint key, int stream) { return float(mixBits(key + uint(stream)) >> 8) * (1.0 / 16777216.0); }

// The streams: which draw of a piece at a step.
const int kDrawSpawn = 0;
const int kDrawTurbulence = 1; // and 2
const int kDrawDrip = 3;
const int kDrawBirth = 4;      // hh.x .. hh.w: 4 to 7
const int kDrawCandidate = 8;  // candidate k: 8 + 2k (x) and 9 + 2k (y)
const int kDrawFlicker = 56;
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
