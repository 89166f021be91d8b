// One debris simulation step evaluated on the CPU from the layer's formulas, in single
// precision, for comparison with the GPU's piece state: drag, turbulence, the body, the
// floor, the walls, depth, rotation, ageing and bounds for live pieces, and for dead
// ones the spawn try over its 24 candidate points with every birth value. Fields are
// sampled as the GPU does (linear filtering, clamp to edge). Every decision the step
// takes on a sampled or computed value is checked for how near it fell to its
// threshold: a piece whose result hangs on such a near call is marked `ambiguous`, since
// float rounding on either side may tip it.
#pragma once

#include "DebrisPasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace debristest {

struct V2 {
    float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
// Multiplies component by component, which is how velocities change between texture coordinates
// and frame heights: times {aspect, 1} one way, {1 / aspect, 1} the other. The scalar product is
// Dot.
inline V2 operator*(V2 a, V2 b) { return {a.x * b.x, a.y * b.y}; }
inline float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(V2 a) { return std::sqrt(Dot(a, a)); }
inline float Smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
inline float Fract(float x) { return x - std::floor(x); }

// A field as texels (row 0 at v = 0) with the GPU's linear filtering and edge clamp.
struct CpuField {
    int w = 0, h = 0;
    std::vector<Texel> texels;
    Texel At(int x, int y) const
    {
        return texels[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    }
    Texel Sample(float u, float v) const
    {
        // Texel centres lie at (i + 0.5) / w: with w = 4, u = 0.5 gives fx = 1.5, an even mix of
        // texels 1 and 2. At u = 0, fx is -0.5, and floor gives -1 where a plain cast would give
        // 0; At then clamps it to the edge texel.
        const float fx = u * w - 0.5f, fy = v * h - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - x0, ay = fy - y0;
        Texel out{};
        for (int c = 0; c < 4; ++c) {
            const float bottom = At(x0, y0)[c] + (At(x0 + 1, y0)[c] - At(x0, y0)[c]) * ax;
            const float top = At(x0, y0 + 1)[c] + (At(x0 + 1, y0 + 1)[c] - At(x0, y0 + 1)[c]) * ax;
            out[c] = bottom + (top - bottom) * ay;
        }
        return out;
    }
    Texel Sample(V2 p) const { return Sample(p.x, p.y); }
};

// The fields and uniforms of one step.
struct StepInputs {
    // The fields are borrowed and must outlive the model, which copies only these pointers. A null
    // motion field counts as motion 1 everywhere; the other three are read without a null check.
    const CpuField* mask = nullptr;    // r sharp, g soft, b wide
    const CpuField* phys = nullptr;    // rg body velocity
    const CpuField* motion = nullptr;  // r recent motion
    const CpuField* picture = nullptr; // the effect picture (alpha)
    MaterialPreset m{};                // mCollide already times Collide
    float ground = 1.0f, amount = 0.0f, inertia = 1.0f, dt = kDt, aspect = kAspect;
    int seed = 1;
};

struct StepResult {
    Piece piece;
    bool ambiguous = false;
    int candidates = 0; // candidate points a spawn try looked at
    bool drip = false;  // born as a drip
};

class DebrisStepModel {
public:
    explicit DebrisStepModel(const StepInputs& inputs) : in(inputs) { }

    // Depends only on the inputs, the piece and its index, since the per-step members are reset
    // first. A dead piece that does not spawn keeps its old values apart from spawned, lifeS and a
    // life below zero.
    StepResult Step(const Piece& before, int index)
    {
        mAmbiguous = false;
        mCandidates = 0;
        mDrip = false;
        Piece p = before;
        p.lifeS = before.lifeS > 0.1f ? before.lifeS : 1.0f;
        p.spawned = 0.0f;
        const std::uint32_t key = DrawKey(in.seed, index);
        if (before.life > 0.0f)
            Live(p, before, key);
        else if (Draw(key, kDrawSpawn) < std::min(in.amount * 0.6f * in.m.mSpawn, 0.95f))
            Spawn(p, key);
        p.life = std::max(p.life, 0.0f);
        return {p, mAmbiguous, mCandidates, mDrip};
    }

private:
    // A decision on `value` against `threshold` that float rounding could tip.
    void Near(float value, float threshold, float margin)
    {
        // The flag is only ever raised here, so one near call marks the whole step until Step
        // clears it.
        if (std::fabs(value - threshold) <= margin) mAmbiguous = true;
    }
    // fract() of a value next to a whole number, where rounding may wrap it.
    void NearWhole(float value)
    {
        // A value of 2.999999 on one side and 3.000001 on the other gives fractions near 1 and
        // near 0, so a tiny difference becomes a large one.
        const float f = Fract(value);
        if (f < 1e-5f || f > 1.0f - 1e-5f) mAmbiguous = true;
    }
    float WideMask(V2 p) const { return in.mask->Sample(p)[2]; }
    V2 WideMaskGradient(V2 p) const
    {
        // A central difference, not divided by the distance. It points towards rising mask, that
        // is into the body, so callers negate it to get the outward direction.
        return {WideMask(p + V2{0.004f, 0.0f}) - WideMask(p - V2{0.004f, 0.0f}),
                WideMask(p + V2{0.0f, 0.004f}) - WideMask(p - V2{0.0f, 0.004f})};
    }

    // The order matters: free flight gives the new position, then the body, floor and walls
    // correct it in turn, so a piece the body pushes below the floor still ends on it.
    void Live(Piece& p, const Piece& before, std::uint32_t key)
    {
        const MaterialPreset& m = in.m;
        const float dt = in.dt, aspect = in.aspect;
        const float sizeMid = 0.5f * (m.mSizeMin + m.mSizeMax);
        const float tau = m.mTau * std::clamp(p.size / std::max(sizeMid, 1e-4f), 0.35f, 2.8f);
        // Velocity closes in on the terminal velocity gv exponentially, and pos below uses the
        // exact integral of that curve, so without turbulence or contacts the path does not depend
        // on the step length.
        const float k = std::exp(-dt / tau);
        const V2 gv = V2{0.0f, -p.grav} * tau;
        const V2 v0{p.velX, p.velY};
        V2 vel = gv + (v0 - gv) * k;
        const V2 kick{Draw(key, kDrawTurbulence) - 0.5f, Draw(key, kDrawTurbulence + 1) - 0.5f};
        // The square root of dt keeps the random spread per second the same at any frame rate,
        // because variances of independent kicks add up. The kick changes only the velocity, so it
        // moves the piece from the next step on.
        vel = vel + kick * m.mTurb * V2{1.0f / aspect, 1.0f} * std::sqrt(dt) * 4.0f;
        V2 pos = V2{p.posX, p.posY} + gv * dt + (v0 - gv) * tau * (1.0f - k);
        const float age = (1.0f - p.life) * m.mLife;

        if (m.mCollide > 0.0f && age > 0.08f && std::fabs(p.z) < 0.28f) {
            Near(age, 0.08f, 1e-5f);
            Near(std::fabs(p.z), 0.28f, 1e-6f);
            const Texel F = in.mask->Sample(pos);
            Near(F[0], 0.5f, 1e-4f);
            if (F[0] > 0.5f) {
                const V2 gn = WideMaskGradient(pos);
                // Dividing by aspect turns a slope per texture width into one per frame height, so
                // the normal is perpendicular to the outline as seen on screen.
                const V2 gP{gn.x / aspect, gn.y};
                const float gl = Length(gP);
                if (gl > 1e-6f) {
                    Near(gl, 1e-6f, 1e-6f);
                    const V2 n = gP * (-1.0f / gl);
                    V2 vP{vel.x * aspect, vel.y};
                    const Texel b = in.phys->Sample(pos);
                    const V2 bP{b[0] * 1.6f * aspect, b[1] * 1.6f};
                    // The bounce works on velocity relative to the body, so a moving body throws a
                    // resting piece. With aspect 1, normal (1, 0), body speed 0.8 and r = 0.5, vn
                    // is -0.8, vr becomes 0.4 and the piece leaves at 1.2.
                    V2 vr = vP - bP;
                    const float vn = Dot(vr, n);
                    Near(vn, 0.0f, 1e-4f);
                    if (vn < 0.0f) {
                        const V2 vt = vr - n * vn;
                        const float r = m.mRest * m.mCollide, fr = m.mFric * m.mCollide;
                        vr = n * (-r * vn) + vt * (1.0f - fr);
                        // The cross product of the slip and the normal sets the turning direction.
                        // Without friction there is no kick.
                        p.spin += (vt.x * n.y - vt.y * n.x) * 40.0f * fr;
                        p.tspd += std::fabs(vn) * 6.0f * fr;
                        vP = bP + vr;
                        vel = {vP.x / aspect, vP.y};
                    }
                    // Applied even when the piece is already moving away, so it cannot stay
                    // inside. A soft mask of 1 gives 0.015 + 0.004 = 0.019 frame heights before
                    // mCollide.
                    const float pen = std::max((F[1] - 0.5f) * 0.03f, 0.0f) + 0.004f;
                    pos = pos + V2{n.x / aspect, n.y} * (pen * m.mCollide);
                }
            }
        }

        if (in.ground > 0.5f && m.mCollide > 0.0f && p.grav > 0.05f) {
            const float fy = 0.03f + p.size * 0.5f;
            Near(pos.y, fy, 1e-6f);
            if (pos.y < fy) {
                // A piece lying on the floor has posY equal to fy and velY 0, yet gravity gives it
                // a small downward velocity each step. This test keeps that from counting as a
                // landing, which would repeat the bounce, friction and spin losses.
                const bool impact = before.posY > fy || before.velY < 0.0f;
                pos.y = fy;
                if (vel.y < 0.0f && impact) {
                    vel.y = -vel.y * m.mRest;
                    Near(vel.y, 0.06f, 1e-5f);
                    // Ends the bouncing: falling at 0.15 with mRest 0.3 gives 0.045, which becomes
                    // 0, so the next step finds the piece at rest.
                    if (vel.y < 0.06f) vel.y = 0.0f;
                    vel.x *= 1.0f - m.mFric * 0.7f;
                    p.spin *= 0.4f;
                    p.tspd *= 0.3f;
                } else if (vel.y < 0.0f) {
                    vel.y = 0.0f;
                }
                vel.x *= std::exp(-dt * 6.0f * m.mFric);
                // Eases a quarter of the way to the nearest multiple of half a turn, so the piece
                // settles flat: 2.9 goes to about 2.96.
                p.tilt = p.tilt + (std::floor(p.tilt / 3.14159f + 0.5f) * 3.14159f - p.tilt) * 0.25f;
            }
        }

        if (m.mCollide > 0.0f) {
            // Only outward motion is reflected; a piece outside but heading back in is left alone.
            if (pos.x < 0.0f && vel.x < 0.0f) {
                pos.x = 0.0f;
                vel.x = -vel.x * m.mRest;
            }
            if (pos.x > 1.0f && vel.x > 0.0f) {
                pos.x = 1.0f;
                vel.x = -vel.x * m.mRest;
            }
        }

        // The depth speed decays before it moves z, while spin and tspd decay only after they have
        // turned the piece. Swapping either order changes the results.
        p.vz *= k;
        p.z = std::clamp(p.z + p.vz * dt, -1.1f, 3.0f);
        p.ang += p.spin * dt;
        p.spin *= std::exp(-dt / 1.5f);
        p.tilt += p.tspd * dt;
        p.tspd *= std::exp(-dt / 2.0f);
        // Life runs from 1 to 0 in mLife * lifeS seconds: 2 and 0.6 give 1.2 seconds.
        p.life -= dt / std::max(m.mLife * p.lifeS, 1e-4f);
        if (pos.x < -0.2f || pos.x > 1.2f || pos.y < -0.2f || pos.y > 1.35f) p.life = 0.0f;
        p.posX = pos.x;
        p.posY = pos.y;
        p.velX = vel.x;
        p.velY = vel.y;
    }

    // Takes the first candidate that passes every test and returns; if none does, the piece stays
    // dead.
    void Spawn(Piece& p, std::uint32_t key)
    {
        const MaterialPreset& m = in.m;
        const float aspect = in.aspect;
        for (int k = 0; k < 24; ++k) {
            const V2 c{Draw(key, kDrawCandidate + 2 * k), Draw(key, kDrawCandidate + 2 * k + 1)};
            mCandidates = k + 1;
            const Texel b = in.phys->Sample(c);
            const V2 bv{b[0] * 1.6f, b[1] * 1.6f};
            const float spd = Length(bv * V2{aspect, 1.0f});
            // Is 1 where the wide mask is 0.5 and 0 where it is 0 or 1. The 0.35 limit below keeps
            // mask values from 0.175 to 0.825, a band along the outline.
            const float edge = 1.0f - std::fabs(in.mask->Sample(c)[2] - 0.5f) * 2.0f;
            const float mot = in.motion ? in.motion->Sample(c)[0] : 1.0f;
            const float alpha = in.picture->Sample(c)[3];
            // A candidate that plainly fails one test is refused whatever the others say.
            const bool fails[3] = {edge < 0.35f, mot < 0.3f, alpha < 0.6f};
            const bool near[3] = {std::fabs(edge - 0.35f) <= 1e-4f, std::fabs(mot - 0.3f) <= 1e-4f,
                                  std::fabs(alpha - 0.6f) <= 3e-3f}; // filtered in 8 bits: 0.5 / 255 off
            bool plainlyFails = false, nearCall = false;
            for (int g = 0; g < 3; ++g) {
                plainlyFails = plainlyFails || (fails[g] && !near[g]);
                nearCall = nearCall || near[g];
            }
            if (plainlyFails) continue;
            // Set even if the candidate is then refused, because a flipped decision would change
            // which candidate wins and so every birth value.
            if (nearCall) mAmbiguous = true;
            if (fails[0] || fails[1] || fails[2]) continue;
            const V2 gn = WideMaskGradient(c);
            const float gl = Length(gn);
            Near(gl, 1e-5f, 1e-6f);
            const V2 nout = gl > 1e-5f ? gn * (-1.0f / gl) : V2{};
            Near(spd, 0.15f, 1e-4f);
            const bool drip = m.mDrip > 0.0f && nout.y < -0.55f && spd < 0.15f;
            if (m.mDrip > 0.0f) Near(nout.y, -0.55f, 1e-4f);
            if (spd < 0.15f && !drip) continue;
            // This draw does not depend on k, so a piece that fails it refuses each drip candidate
            // in this step, but may still be born at a fast one.
            if (drip && Draw(key, kDrawDrip) > 0.25f) continue;

            const float hh[4] = {Draw(key, kDrawBirth), Draw(key, kDrawBirth + 1), Draw(key, kDrawBirth + 2),
                                 Draw(key, kDrawBirth + 3)};
            const float strong = Smoothstep(0.15f, 1.2f, spd);
            NearWhole(hh[1] * 5.3f);
            NearWhole(hh[0] * 7.31f + hh[3]);
            const V2 carried = bv * (m.mInherit * in.inertia);
            V2 vel;
            p.posX = c.x;
            p.posY = c.y;
            if (drip) {
                vel = {0.0f, -0.05f};
                p.vz = 0.0f;
            } else {
                vel = carried +
                    nout * (m.mPop * (0.6f + 0.8f * hh[2]) * (0.5f + strong)) * V2{1.0f / aspect, 1.0f} * in.inertia +
                    V2{hh[0] - 0.5f, hh[1] - 0.5f} * V2{0.14f / aspect, 0.14f} * (0.5f + strong);
                p.vz = (hh[3] - 0.5f) * 2.0f * (m.mPop * 1.8f + 0.15f) * (0.4f + strong) * in.inertia;
            }
            p.z = 0.0f;
            p.life = 1.0f;
            // Light materials get 0.02 to 0.14. The floor needs more than 0.05, so pieces with
            // hh[0] up to about 0.25 fall through it.
            p.grav = (m.mG >= 0.0f && m.mG < 0.5f) ? 0.02f + 0.12f * hh[0] : m.mG * (0.8f + 0.4f * hh[0]);
            p.ang = 0.0f;
            p.spin = (hh[1] - 0.5f) * 2.0f * m.mSpin * (0.5f + strong);
            p.tilt = 0.0f;
            p.tspd = (hh[2] - 0.5f) * 2.0f * (m.mSpin * 1.2f + 0.4f) * (0.4f + strong);
            const float sMid = 0.5f * (m.mSizeMin + m.mSizeMax);
            const float target = m.mSizeBy >= 0.0f ? m.mSizeMax : m.mSizeMin;
            // The sign of mSizeBy picks the end of the size range that fast motion leads to, and
            // its magnitude how far.
            float size = sMid + (target - sMid) * (strong * std::fabs(m.mSizeBy));
            size *= 0.65f + 0.7f * hh[2];
            size *= std::exp((hh[3] - 0.5f) * 1.9f);
            p.size = std::clamp(size, m.mSizeMin * 0.4f, m.mSizeMax * 2.0f);
            if (!drip) {
                // Needs the final size. Larger pieces get less of the pop and scatter, down to
                // 0.63 times at the 2.5 cap, while the carried body velocity varies by 0.7 to 1.3
                // regardless of size.
                const float massK = std::clamp(p.size / std::max(sMid, 1e-4f), 0.4f, 2.5f);
                vel = (vel - carried) * (1.0f / std::sqrt(massK)) + carried * (0.7f + 0.6f * Fract(hh[1] * 5.3f));
            }
            p.velX = vel.x;
            p.velY = vel.y;
            // Ranges from 0.6 to 1.4, above the 0.1 below which Step reads a span as 1.
            p.lifeS = 0.6f + 0.8f * Fract(hh[0] * 7.31f + hh[3]);
            p.sd = hh[0] * 97.0f;
            p.spawned = 1.0f;
            mDrip = drip;
            return;
        }
    }

    StepInputs in;
    bool mAmbiguous = false;
    int mCandidates = 0;
    bool mDrip = false;
};

} // namespace debristest
