// GLSL shared by the debris programs, joined behind their version line by
// DebrisPrograms.cpp: the one hash all randomness comes from, and the reach of a piece
// (where it is drawn and how far from there it can cover a pixel), which the reach
// tiles and the render pass must compute identically.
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

// -- Debris reach --  In: aspect, lastDt, mStretch, mExpand, mFlutA; a piece's pos, vel, size, z.  Out: PieceReach in P space (height 1).
constexpr char kDebrisReachGLSL[] = R"glsl(
uniform float aspect;
uniform float lastDt;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float DCAM = 2.0; // camera distance, frame heights from the performer

struct PieceReach {
    float persp; // nearer is bigger
    vec2 cp;     // centre on screen
    vec2 vP;     // screen velocity
    float spd;
    float sz0;   // radius on screen at birth size
    float ext;   // farthest pixel the piece can cover
};

PieceReach pieceReach(vec2 pos, vec2 vel, float size, float z)
{
    PieceReach r;
    r.persp = DCAM / max(DCAM + z, 0.35);
    vec2 C = vec2(aspect * 0.5, 0.5);
    r.cp = C + (vec2(pos.x * aspect, pos.y) - C) * r.persp;
    r.vP = vec2(vel.x * aspect, vel.y) * r.persp;
    r.spd = length(r.vP);
    r.sz0 = size * r.persp;
    r.ext = r.sz0 * (1.0 + mStretch * r.spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + r.spd * lastDt * 1.5;
    return r;
}

// Floor shadows fall in the bottom strip under pieces near the floor line. Farther than
// shadowReach sideways, a shadow is weaker than 2^-24 (at most 0.5 exp(-17)) and counts
// as none.
const float kShadowStrip = 0.08;
bool castsFloorShadow(float posY) { return posY - 0.03 < 0.2; }
float shadowReach(float sz0) { return sqrt(17.0 * max(sz0 * sz0 * 2.0, 1e-6)); }
)glsl";

} // namespace fx::shaders
