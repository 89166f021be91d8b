// The debris render evaluated on the CPU from the layer's formulas, one output pixel at a
// time: every piece in order (perspective, reach, floor shadow, fade, flutter, motion
// blur, blocky placement, turn, light, the nine shapes, variety, end-of-life blur,
// depth, layers and glow), then the composition with the effect picture: the back layer
// between the picture's backdrop and the body (the mask), the front layer over both. It follows the
// formulas piece by piece, not the GPU's split into look records, reach tiles and
// per-shape programs, so that a slip in any of those shows.
#pragma once

#include "DebrisStepModel.h"

namespace debristest {

// Computes the expected colour of a single output pixel by brute force, as a reference for images
// read back from the GPU. Pixel loops over the pieces in index order and hands each to PieceAt,
// which returns its colour, coverage, glow share and side of the picture; Pixel blends these into
// two layers and two glow sums, then stacks them with the picture. Positions are in units of the
// picture height, with x multiplied by the aspect, so that distances are equal in both directions.
// No state is kept between calls, so pixels may be asked for in any order.
struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// t is not clamped, so callers must keep it within 0 to 1 to stay between a and b.
inline V3 Mix(V3 a, V3 b, float t) { return a + (V3{b.x - a.x, b.y - a.y, b.z - a.z}) * t; }
inline float Dot3(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Drops alpha without dividing by it, so a premultiplied texel gives a premultiplied colour; Unpm
// undoes that.
inline V3 Rgb(const Texel& c) { return {c[0], c[1], c[2]}; }

// The three fields are borrowed, not owned, and are dereferenced without a check, so they must be
// set before the first Pixel call.
struct RenderInputs {
    const CpuField* picture = nullptr; // fxTex
    const CpuField* mask = nullptr;    // maskTex (r the body)
    const CpuField* atlas = nullptr;   // 384 x 256
    MaterialPreset m{};
    // lastDt feeds the motion blur and the reach; ptime drives the twinkle of shapes 5 and 6 and
    // the flicker of shape 8.
    float aspect = kAspect, lastDt = kDt, ptime = 0.0f;
};

class DebrisRenderModel {
public:
    // Copies the struct but not the fields it points to, so those must outlive the model.
    explicit DebrisRenderModel(const RenderInputs& inputs) : in(inputs) { }

    // The output at texture point uv; `ambiguous` when a hard edge of a shape passes
    // within rounding of the pixel.
    Texel Pixel(const std::vector<Piece>& pieces, V2 uv, bool& ambiguous) const
    {
        const float aspect = in.aspect;
        const Texel f = in.picture->Sample(uv);
        const V2 P{uv.x * aspect, uv.y}, C{aspect * 0.5f, 0.5f};
        Texel front{}, back{};
        float floorShadow = 0.0f;
        V3 glowF, glowB;
        // The x step is divided by the aspect so that all four samples lie 0.05 picture heights
        // away.
        const V2 ex{0.05f / aspect, 0.0f}, ey{0.0f, 0.05f};
        Texel envS{};
        for (V2 d : {ex, ex * -1.0f, ey, ey * -1.0f}) {
            const Texel t = in.picture->Sample(uv + d);
            for (int c = 0; c < 4; ++c) envS[c] += t[c];
        }
        Texel envQ{};
        for (int c = 0; c < 4; ++c) envQ[c] = envS[c] * 0.25f;
        // The surrounding light is the mean colour of the four samples, dimmed where the picture
        // is thin: a mean alpha of 0.5 gives a factor of 0.65. With nothing around, it is black.
        const V3 env = Unpm(envQ, {}) * std::min(envS[3] * 0.25f + 0.15f, 1.0f);
        ambiguous = false;
        for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
            Texel c{};
            float m = 0.0f, emissive = 0.0f;
            bool inFront = false;
            // A false return skips the blending, yet the call may already have raised floorShadow
            // or set ambiguous, and both must be kept.
            if (!PieceAt(pieces[static_cast<size_t>(i)], i, uv, P, C, env, floorShadow, c, m, emissive, inFront,
                         ambiguous))
                continue;
            // The glowing share is added to a sum, and what remains is blended as usual. The sum
            // must be taken before c is scaled down; at emissive 1 nothing of c is left, alpha
            // included, so the piece does not cover others.
            if (emissive > 0.0f) {
                (inFront ? glowF : glowB) = (inFront ? glowF : glowB) + Rgb(c) * (m * emissive);
                for (float& v : c) v *= 1.0f - emissive;
            }
            for (float& v : c) v *= m;
            Texel& layer = inFront ? front : back;
            // Later pieces go over earlier ones, so the index order decides which of two
            // overlapping pieces is on top.
            for (int k = 0; k < 4; ++k) layer[k] = c[k] + layer[k] * (1.0f - c[3]);
        }
        const auto glow = [](V3 g) {
            return Texel{g.x, g.y, g.z, std::clamp(std::max(g.x, std::max(g.y, g.z)), 0.0f, 1.0f)};
        };
        const auto over = [](const Texel& a, const Texel& b) {
            Texel o{};
            for (int k = 0; k < 4; ++k) o[k] = a[k] + b[k] * (1.0f - a[3]);
            return o;
        };
        // From top to bottom: back pieces, their glow, then the floor shadow, which therefore
        // darkens the backdrop but not the pieces.
        Texel behind = over(back, glow(glowB));
        behind = over(behind, Texel{0.0f, 0.0f, 0.0f, floorShadow});
        // The body is the share of the picture's cover that the mask covers; the backdrop
        // the rest, such that body over backdrop is the picture again.
        const float cover = std::clamp(f[3], 0.0f, 1.0f);
        const float mask = std::clamp(in.mask->Sample(uv)[0], 0.0f, 1.0f);
        // Example: cover 0.8 and mask 0.4 give bodyShare 0.5, left 0.6 and backdropShare 0.833.
        // Body alpha 0.4 over backdrop alpha 0.667 is 0.4 + 0.667 * 0.6 = 0.8, the picture's alpha
        // again.
        const float bodyShare = cover > 1e-4f ? std::clamp(mask / cover, 0.0f, 1.0f) : 1.0f;
        const float left = 1.0f - cover * bodyShare;
        // left reaches zero where an opaque pixel is all body; the backdrop is then empty and the
        // division is avoided.
        const float backdropShare = left > 1e-4f ? std::clamp((1.0f - bodyShare) / left, 0.0f, 1.0f) : 0.0f;
        Texel body{}, backdrop{};
        for (int k = 0; k < 4; ++k) {
            body[k] = f[k] * bodyShare;
            backdrop[k] = f[k] * backdropShare;
        }
        const Texel res = over(body, over(behind, backdrop));
        Texel o = over(over(front, glow(glowF)), res);
        // Alpha is clamped first because it is the upper limit for the colours. They can exceed it
        // through the drop's colour, which is not premultiplied, through variety above 1 and
        // through summed glow.
        o[3] = std::clamp(o[3], 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) o[k] = std::clamp(o[k], 0.0f, o[3]);
        return o;
    }

private:
    static V3 Unpm(const Texel& c, V3 d) { return c[3] > 0.001f ? Rgb(c) * (1.0f / c[3]) : d; }
    Texel Cell(int i, V2 t) const
    {
        // Cells run in rows of 12, so piece 30 is column 6, row 2. Callers keep t within 0.02 to
        // 0.98: 0.02 of a 32-texel cell is 0.64 texels, more than the half texel linear filtering
        // reaches, so neighbouring cells do not bleed in.
        return in.atlas->Sample((static_cast<float>(i % 12) + t.x) / 12.0f, (static_cast<float>(i / 12) + t.y) / 8.0f);
    }
    // atan2 at the origin gives 0 or pi depending on the signs of the zeros, so the angle there is
    // fixed at 0.
    static float Satan(float y, float x) { return std::fabs(x) + std::fabs(y) < 1e-20f ? 0.0f : std::atan2(y, x); }
    static V3 Reflected(V3 n) // reflect(-Lk, n)
    {
        // l is the light direction negated. n must have unit length; n and -n give the same
        // result, so a piece's back catches the highlight as well.
        const V3 l{0.4472f, -0.6202f, -0.6202f};
        return l + n * (-2.0f * Dot3(n, l));
    }

    // On true, c holds the colour, premultiplied except for the drop (shape 3), and m the coverage
    // still to be multiplied in. On false, c, m, emissive and inFront must not be used.
    bool PieceAt(const Piece& p, int i, V2 uv, V2 P, V2 C, V3 env, float& floorShadow, Texel& c, float& m,
                 float& emissive, bool& inFront, bool& ambiguous) const
    {
        const MaterialPreset& mt = in.m;
        const float aspect = in.aspect;
        const int shape = mt.mShape;
        // z 0 gives scale 1 and z -0.3 gives 1.18; the lower bound of 0.35 caps it at about 5.7
        // for pieces very near the camera.
        const float persp = 2.0f / std::max(2.0f + p.z, 0.35f);
        const V2 cp = C + (V2{p.posX * aspect, p.posY} - C) * persp;
        const V2 vP = V2{p.velX * aspect, p.velY} * persp;
        const float spd = Length(vP);
        const float sz0 = p.size * persp;
        // Radius beyond which the piece is not drawn at all, with room for stretch, growth, sway
        // and travel. At rest with none of these it is 1.7 radii, which visibly cuts off the halo
        // of shape 5.
        const float ext = sz0 * (1.0f + mt.mStretch * spd * 8.0f) * (1.0f + mt.mExpand) * 1.7f + mt.mFlutA * 0.2f +
            spd * in.lastDt * 1.5f;
        const V2 dp0 = P - cp;
        const float hgt = p.posY - 0.03f;
        // Must come before the reach test below, since the shadow falls on the floor outside the
        // piece's own reach. Taking the maximum keeps overlapping shadows from adding up. A piece
        // at height 0.2 has hgt 0.17, so its shadow peaks at exp(-2.04) * 0.5, about 0.065.
        if (hgt < 0.2f && uv.y < 0.08f) {
            const V2 sp{P.x - cp.x, (P.y - 0.03f) * 5.0f};
            floorShadow = std::max(floorShadow,
                                   std::exp(-Dot(sp, sp) / std::max(sz0 * sz0 * 2.0f, 1e-6f)) *
                                       std::exp(-std::max(hgt, 0.0f) * 12.0f) * (p.life >= 0.001f ? 1.0f : 0.0f) *
                                       0.5f);
        }
        if (Dot(dp0, dp0) > ext * ext || p.life <= 0.0f) return false;
        const float life = p.life, age = (1.0f - life) * mt.mLife, ph = p.sd;
        // Zero until life falls to 0.5, then rising to 1 at death. At life 0.25 it is 0.5, which
        // enlarges the piece by 1.175.
        const float endB = 1.0f - Smoothstep(0.0f, 0.5f, life);
        const float sz = sz0 * (1.0f + mt.mExpand * (1.0f - life)) * (1.0f + 0.35f * endB);
        const V2 fl = V2{mt.mFlutA / std::max(mt.mFlutW, 0.001f) * std::sin(mt.mFlutW * age + ph), 0.0f} * persp;
        V2 dp = dp0 - fl;
        // Half the distance travelled in the last frame, measured in radii.
        const float blurLen = spd * in.lastDt * 0.5f / std::max(sz, 1e-4f);
        // Shortens the offset along the travel, which lengthens the shape by 1 + blurLen: at
        // blurLen 0.5 an offset of 0.3 reads as 0.2. Shapes 3 and 6 are left out because they add
        // blurLen to their own length below.
        if (spd > 1e-4f && shape != 3 && shape != 6) {
            const V2 e = vP * (1.0f / spd);
            dp = dp - e * (Dot(dp, e) * (1.0f - 1.0f / (1.0f + blurLen)));
        }
        // Snaps the centre to a grid whose pitch is the piece's size: at q 0.05, 0.537 becomes
        // 0.525. dp is rebuilt from P, so the sway and the blur stretch above are dropped.
        if (mt.mQuant > 0.5f) {
            const float q = std::max(sz, 0.004f);
            dp = P - V2{std::floor(cp.x / q) + 0.5f, std::floor(cp.y / q) + 0.5f} * q;
        }
        float a = p.ang, tl = p.tilt;
        if (mt.mFlutW > 0.0f) {
            a = p.ang + 0.7f * std::sin(mt.mFlutW * age + ph * 1.3f);
            tl = p.tilt + 0.9f * std::sin(mt.mFlutW * 0.7f * age + ph);
        }
        const float ct = std::cos(tl);
        // The floor on the width keeps an edge-on piece visible and the division in lf finite; a
        // leaf keeps more of its width.
        const float fore = std::max(std::fabs(ct), shape == 2 ? 0.38f : 0.2f);
        const float ca = std::cos(a), sa = std::sin(a);
        // Turns the offset back by the piece's angle and scales it so that the radius is 1. lf
        // also undoes the narrowing by tilt, so outlines can be written as if face-on.
        const V2 l = V2{ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y} * (1.0f / sz);
        const V2 lf{l.x / fore, l.y};
        V3 n{ca * std::sin(tl), sa * std::sin(tl), ct};
        n = n * (1.0f / std::sqrt(Dot3(n, n)));
        const V3 Lk{-0.4472f, 0.6202f, 0.6202f};
        // The absolute value lights both faces alike; the factor for a back turned to the camera
        // is applied apart from it.
        float dif = std::fabs(Dot3(n, Lk));
        float backside = ct < 0.0f ? 0.62f : 1.0f;
        const V2 tuv{std::clamp(lf.x * 0.5f + 0.5f, 0.02f, 0.98f), std::clamp(lf.y * 0.5f + 0.5f, 0.02f, 0.98f)};
        float thick = 0.0f;
        m = 0.0f;
        emissive = 0.0f;
        const V2 centre{0.5f, 0.5f};
        if (shape == 0) {
            const float th = Satan(lf.y, lf.x);
            const float rr = 0.72f + 0.14f * std::sin(th * 3.0f + ph) + 0.08f * std::sin(th * 5.0f + ph * 1.7f);
            const float r = Length(lf);
            m = 1.0f - Smoothstep(rr - 0.06f, rr, r);
            // The rim band widens as the piece turns edge-on, as the side of a thick chip would.
            thick = Smoothstep(rr - 0.12f - (1.0f - fore) * 0.25f, rr - 0.04f, r) * 0.35f;
            c = Cell(i, tuv);
        } else if (shape == 1) {
            // Gives 3, 4 or 5 sides: ph 9.4 has a fraction of 0.478, so 4 sides.
            const float nn = 3.0f + std::floor(Fract(ph * 0.37f) * 3.0f);
            const float th = Satan(lf.y, lf.x) + ph, wedge = 6.28318f / nn;
            // Distance to the polygon's edge in direction th, for corners at distance 1. A
            // triangle gives 1 at a corner and 0.5 at the middle of an edge, before the scale of
            // 0.82.
            const float rp = std::cos(3.14159f / nn) / std::cos(th - wedge * std::floor(th / wedge) - 3.14159f / nn);
            const float r = Length(lf);
            m = 1.0f - Smoothstep(0.82f * rp - 0.03f, 0.82f * rp, r);
            thick = Smoothstep(0.82f * rp - 0.1f - (1.0f - fore) * 0.35f, 0.82f * rp - 0.02f, r);
            c = Cell(i, tuv);
            for (int k = 0; k < 3; ++k) c[k] += 0.3f * thick * c[3];
        } else if (shape == 2) {
            const float w = 0.42f * std::pow(std::max(1.0f - lf.y * lf.y, 0.0f), 0.7f);
            // The cut at the leaf's tips is a hard comparison, so rounding could decide a pixel
            // lying on it.
            if (std::fabs(std::fabs(lf.y) - 1.0f) < 1e-3f) ambiguous = true;
            m = (1.0f - Smoothstep(w - 0.05f, w, std::fabs(lf.x))) * (std::fabs(lf.y) <= 1.0f ? 1.0f : 0.0f);
            thick = Smoothstep(w - 0.1f, w - 0.02f, std::fabs(lf.x)) * 0.25f;
            c = Cell(i, tuv);
            const float shade = 0.85f + 0.3f * Smoothstep(-0.4f, 0.4f, lf.x);
            // Multiplied by the cell's alpha because c is still premultiplied here.
            const V3 rib = V3{0.12f, 0.14f, 0.05f} * (std::exp(-lf.x * lf.x * 90.0f) * c[3]);
            c = {c[0] * shade + rib.x, c[1] * shade + rib.y, c[2] * shade + rib.z, c[3]};
        } else if (shape == 3) {
            // A piece at rest has no direction of travel, so a fixed one, straight down, avoids
            // dividing by zero.
            const V2 e = spd > 1e-4f ? vP * (1.0f / spd) : V2{0.0f, -1.0f};
            V2 q = V2{Dot(dp, e), e.x * dp.y - e.y * dp.x} * (1.0f / sz);
            q.x /= 1.0f + mt.mStretch * spd * 8.0f + blurLen;
            m = 1.0f - Smoothstep(0.85f, 1.0f, Length(q));
            const V3 body = Unpm(Cell(i, centre), {0.6f, 0.6f, 0.6f});
            // A normal as on a ball, flattened by 0.9 so that z stays above 0.43 up to the rim.
            const V3 nd{q.x * 0.9f, q.y * 0.9f, std::sqrt(std::max(1.0f - Dot(q, q) * 0.81f, 0.0f))};
            const float fr = (1.0f - nd.z) * (1.0f - nd.z) * (1.0f - nd.z);
            V3 col = Mix(body * 1.05f + V3{0.08f, 0.08f, 0.08f}, env + body * 0.6f + V3{0.25f, 0.25f, 0.25f}, fr);
            const float spec = std::pow(std::max(Reflected(nd).z, 0.0f), 50.0f) * 1.6f;
            col = col + V3{spec, spec, spec};
            c = {col.x, col.y, col.z, 0.85f + 0.15f * fr};
            n = nd;
            dif = 1.0f;
            backside = 1.0f;
        } else if (shape == 4) {
            const float rot = age * (0.6f + 0.4f * Fract(ph));
            const V2 o1 = V2{std::cos(ph + rot), std::sin(ph + rot)} * 0.45f;
            const V2 o2 = V2{std::cos(ph * 1.7f - rot), std::sin(ph * 1.7f - rot)} * 0.4f;
            const float r = Length(l);
            m = (std::exp(-r * r * 2.2f) + 0.7f * std::exp(-Dot(l - o1, l - o1) * 3.0f) +
                 0.6f * std::exp(-Dot(l - o2, l - o2) * 3.5f)) *
                0.32f;
            // Takes a small middle part of the cell, 0.35 to 0.65 across the radius, so the
            // cloud's colour varies softly.
            const V2 t{std::clamp(l.x * 0.15f + 0.5f, 0.02f, 0.98f), std::clamp(l.y * 0.15f + 0.5f, 0.02f, 0.98f)};
            const V3 u = Unpm(Cell(i, t), {0.5f, 0.5f, 0.5f});
            c = {u.x, u.y, u.z, 1.0f};
            emissive = mt.mAdditive;
        } else if (shape == 5) {
            const float r = Length(l);
            const float tw = 0.55f + 0.45f * std::sin(in.ptime * (14.0f + 10.0f * Fract(ph)) + ph * 5.0f);
            // A round core plus two crossed flares; mTwinkle blends from steady at 0 to the full
            // swing of tw at 1.
            m = (std::exp(-r * r * 14.0f) +
                 (std::exp(-std::fabs(l.x) * 22.0f) * std::exp(-l.y * l.y * 1.5f) +
                  std::exp(-std::fabs(l.y) * 22.0f) * std::exp(-l.x * l.x * 1.5f)) *
                     0.5f) *
                (1.0f + (tw - 1.0f) * mt.mTwinkle);
            const V3 u = Mix(Unpm(Cell(i, centre), {1.0f, 1.0f, 1.0f}), {1.0f, 1.0f, 1.0f}, 0.35f) * 1.6f;
            c = {u.x, u.y, u.z, 1.0f};
            emissive = 1.0f;
        } else if (shape == 6) {
            const V2 e = spd > 1e-4f ? vP * (1.0f / spd) : V2{0.0f, 1.0f};
            const V2 q = V2{Dot(dp, e), e.x * dp.y - e.y * dp.x} * (1.0f / sz);
            const float len = 1.0f + mt.mStretch * spd * 14.0f + blurLen;
            // Negative values lie behind the travel: the streak fades in from one length behind
            // and ends 0.3 lengths ahead.
            const float along = std::clamp(q.x / len, -1.0f, 0.3f);
            m = std::exp(-q.y * q.y * 6.0f) * Smoothstep(-1.0f, -0.2f, along) *
                (1.0f - Smoothstep(0.0f, 0.3f, q.x / len));
            m *= 1.0f + (0.7f + 0.3f * std::sin(in.ptime * 30.0f + ph * 7.0f) - 1.0f) * mt.mTwinkle;
            const float cool = Smoothstep(0.0f, 1.0f, age / std::max(mt.mLife, 0.001f));
            const V3 hot = Mix(Unpm(Cell(i, centre), {1.0f, 0.7f, 0.3f}), {1.0f, 0.95f, 0.8f}, 0.4f) * 1.8f;
            const V3 u = Mix(hot, {1.0f, 0.35f, 0.08f}, cool * 0.6f);
            c = {u.x, u.y, u.z, 1.0f};
            emissive = 1.0f;
        } else if (shape == 7) {
            m = 1.0f - Smoothstep(0.7f, 1.0f, Length(l));
            const V3 u = Unpm(Cell(i, centre), {0.7f, 0.7f, 0.7f}) * (0.8f + 0.4f * H21(static_cast<float>(i), 3.0f));
            c = {u.x, u.y, u.z, 1.0f};
        } else {
            // The clock is cut into 15 ticks a second, so a block stays on or off for a whole
            // tick: clock 7.3 is tick 109. A block that is off still casts its floor shadow, which
            // was added earlier.
            if (Draw(DrawKey(static_cast<int>(in.ptime * 15.0f), i), kDrawFlicker) < 0.18f) return false;
            // Uses dp rather than l, so blocks stay upright whatever their angle.
            const V2 lq = dp * (1.0f / sz);
            const float edge = std::max(std::fabs(lq.x), std::fabs(lq.y));
            // Both block edges are hard steps, so pixels within a thousandth of a radius of either
            // are reported as undecidable.
            if (std::fabs(edge - 0.7f) < 1e-3f || std::fabs(edge - 0.55f) < 1e-3f) ambiguous = true;
            m = edge <= 0.7f ? 1.0f : 0.0f;
            thick = edge >= 0.55f ? 0.4f : 0.0f;
            c = Cell(i, {std::clamp(lq.x * 0.5f + 0.5f, 0.02f, 0.98f), std::clamp(lq.y * 0.5f + 0.5f, 0.02f, 0.98f)});
        }

        const bool shiny = shape == 1 || shape == 3 || shape == 8;
        // Glowing pieces and the drop skip this lighting; the drop has had its own above. A cloud
        // is lit when mAdditive is below 0.5.
        if (emissive < 0.5f && shape != 3) {
            const V3 alb = Unpm(c, {0.5f, 0.5f, 0.5f});
            const float nearFloor = std::exp(-std::max(p.posY - 0.03f, 0.0f) * 10.0f);
            // Light bounced from the picture's lowest part in this pixel's column, fading as the
            // piece rises.
            const V3 floorBounce = Unpm(in.picture->Sample(uv.x, 0.04f), env) * (0.25f * nearFloor);
            V3 col = alb * ((0.34f + 0.8f * dif) * backside) + env * alb * 0.45f + floorBounce * alb;
            col = Mix(col, col * 0.55f, thick);
            if (shiny) {
                const float spec = std::pow(std::max(Reflected(n).z, 0.0f), 40.0f) * 0.8f;
                col = col + V3{spec, spec, spec};
            }
            // Limits the lit colour to 1 before premultiplying it again, as Unpm removed the alpha
            // above.
            c = {std::min(col.x, 1.0f) * c[3], std::min(col.y, 1.0f) * c[3], std::min(col.z, 1.0f) * c[3], c[3]};
        }
        // A brightness factor from 0.72 up to 1.28, fixed by the piece's seed so that it does not
        // change over its life.
        const float variety = 0.72f + 0.56f * Fract(ph * 3.17f);
        for (int k = 0; k < 3; ++k) c[k] *= variety;
        if (shape == 4) {
            const float grow = 1.0f + mt.mExpand * (1.0f - life);
            // Spreads the same amount of cloud over a larger area: mExpand 1 at life 0.5 gives
            // grow 1.5 and divides the coverage by 2.25.
            m /= grow * grow;
        } else if (shape == 5) {
            const float r5 = Length(l);
            m += 0.18f / (1.0f + r5 * r5 * 10.0f);
        }
        const float rb = Length(lf);
        const float blob = std::exp(-rb * rb * 1.6f) * 0.85f;
        // As endB goes to 1 the outline melts into a soft blob and coverage falls to 15 percent;
        // at endB 0 m is unchanged.
        m = (m + (std::min(m, blob) + blob * 0.35f - m) * endB) * (1.0f - 0.85f * endB);
        const float dof = std::clamp(std::fabs(p.z) * 0.35f, 0.0f, 0.6f);
        // Pieces away from the picture's plane lose coverage, at most 21 percent; z 0.4 costs
        // about 5.
        m *= 1.0f - dof * 0.35f;
        if (p.z > 0.0f)
            for (int k = 0; k < 3; ++k) c[k] *= 1.0f - std::clamp(p.z * 0.18f, 0.0f, 0.45f);
        // Fades the piece over the last 0.3 of its life, halved at 0.15, and thins it as motion
        // blur spreads it out.
        m *= Smoothstep(0.0f, 0.3f, life) / (1.0f + blurLen * 0.3f);
        if (m <= 0.001f) return false;
        // Strictly less, so a piece at exactly z -0.05 still counts as behind the body.
        inFront = p.z < -0.05f;
        return true;
    }

    RenderInputs in;
};

} // namespace debristest
