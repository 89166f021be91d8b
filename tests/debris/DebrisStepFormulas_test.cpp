// The debris simulation known right, not only plausible: over a short sequence on
// hand-made fields (a body that moves right, with an underside to drip from), pieces
// hit the body, land on and slide along the floor, bounce off the frame sides, leave
// the bounds and respawn, and every value of every piece the GPU stores is checked
// against one step evaluated on the CPU from the formulas (DebrisStepModel.h). Each
// frame's CPU step starts from what the GPU stored the frame before, so each frame
// checks one step on its own.
#include "DebrisStepModel.h"

#include <cstdio>
#include <string>

namespace debristest {
namespace {

constexpr int kFrames = 8;

// The body at frame t: everything left of X(t) = 0.35 + 0.012 t and above v = 0.3, so
// its right side faces +x and its underside faces down, and a still round part of
// radius 0.12 frame heights around (0.7, 0.6), whose outline faces every way, and a
// still wedge right of u = 0.78 whose slanted underside faces (0.8544, -0.5196) in
// texture coordinates: just too steep to drip from (a drip needs y below -0.55). d is
// the distance into the body (by the box metric; negative outside). The
// first part moves at (0.5, 0.1) (0.8, 0.16 after the 1.6 scaling) within 0.15 of its
// right side; the rest is still. Recent motion rises from 0 at u = 0.1 to 1 at 0.43;
// the picture's alpha falls from 1 at v = 0.52 through 0.6 at v = 0.65 to 0 at 0.85,
// and to 0 right of u = 0.95.
float Depth(float u, float v, int t)
{
    const float box = std::min(0.35f + 0.012f * t - u, v - 0.3f);
    const float round = 0.12f - std::hypot((u - 0.7f) * kAspect, v - 0.6f);
    const float wedge = std::min(-0.8544f * (u - 0.84f) + 0.5196f * (v - 0.45f), u - 0.78f);
    return std::max(box, std::max(round, wedge));
}
Texel MaskAt(float u, float v, int t)
{
    const float d = Depth(u, v, t);
    return {d > 0.0f ? 1.0f : 0.0f, std::clamp(0.5f + d * 6.0f, 0.0f, 1.0f), std::clamp(0.5f + d * 8.0f, 0.0f, 1.0f),
            1.0f};
}
Texel PhysAt(float u, float v, int t)
{
    const float d = Depth(u, v, t);
    const bool moving = d > -0.1f && u > 0.35f + 0.012f * t - 0.15f && u < 0.5f;
    return {moving ? 0.5f : 0.0f, moving ? 0.1f : 0.0f, 0.0f, 0.0f};
}
Texel MotionAt(float u, float, int) { return {std::clamp((u - 0.1f) * 3.0f, 0.0f, 1.0f), 0.0f, 0.0f, 1.0f}; }
Texel PictureAt(float u, float v, int)
{
    const float a = std::min(std::clamp(0.6f + (0.65f - v) * 3.0f, 0.0f, 1.0f),
                             std::clamp((0.95f - u) * 5.0f, 0.0f, 1.0f));
    return {0.6f * u * a, 0.5f * v * a, 0.3f * a, a};
}

// Pieces of the first frame; every other piece starts dead and tries to spawn.
std::vector<Piece> FirstPieces(const MaterialPreset& m)
{
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    const float mid = 0.5f * (m.mSizeMin + m.mSizeMax);
    auto live = [&](float x, float y, float vx, float vy) {
        Piece p = LivePiece(x, y, mid);
        p.velX = vx;
        p.velY = vy;
        p.grav = std::fabs(m.mG) < 0.5f ? 0.08f : m.mG;
        p.life = 0.8f;
        p.sd = 12.3f;
        return p;
    };
    pieces[0] = live(0.33f, 0.6f, -0.5f, 0.0f);  // into the body's side
    pieces[1] = live(0.30f, 0.37f, -0.2f, 0.6f); // grazing along it: a tumbling kick
    pieces[1].spin = 2.0f;
    pieces[2] = live(0.7f, 0.05f, 0.2f, -1.5f);             // lands on the floor
    pieces[3] = live(0.8f, 0.03f + mid * 0.5f, 0.3f, 0.0f); // lies on the floor, sliding
    pieces[3].tilt = 2.9f;
    pieces[4] = live(0.01f, 0.2f, -2.0f, 0.0f); // the left side
    pieces[5] = live(0.99f, 0.5f, 2.0f, 0.3f);  // the right side
    pieces[6] = live(0.5f, 1.34f, 0.0f, 3.0f);  // leaves over the top
    pieces[7] = live(0.2f, 0.5f, 0.3f, 0.0f);   // deep in the body but far behind it
    pieces[7].z = 2.99f;
    pieces[7].vz = 5.0f;
    pieces[8] = live(0.6f, 0.8f, 0.1f, -0.1f); // in the air, turning and near the camera
    pieces[8].z = -1.09f;
    pieces[8].vz = -3.0f;
    pieces[8].ang = 1.0f;
    pieces[8].spin = -7.0f;
    pieces[8].tilt = -0.5f;
    pieces[8].tspd = 4.0f;
    pieces[9] = live(0.5f, 0.5f, 0.0f, 0.0f); // stored span 0 counts as 1, and nearly dead
    pieces[9].lifeS = 0.0f;
    pieces[9].life = 0.005f;
    pieces[10].lifeS = 0.05f; // dead, with a span that reads as 1
    return pieces;
}

class DebrisStepFormulas : public DebrisPasses {
protected:
    CpuField Cpu(Texel (*fn)(float, float, int), int t)
    {
        CpuField field;
        field.w = kFieldW;
        field.h = kFieldH;
        for (int y = 0; y < kFieldH; ++y)
            for (int x = 0; x < kFieldW; ++x) field.texels.push_back(fn((x + 0.5f) / kFieldW, (y + 0.5f) / kFieldH, t));
        return field;
    }
    // The picture as the GPU holds it: 8-bit channels.
    CpuField CpuPicture(int t)
    {
        CpuField field;
        field.w = kPictureW;
        field.h = kPictureH;
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x) {
                Texel c = PictureAt((x + 0.5f) / kPictureW, (y + 0.5f) / kPictureH, t);
                for (float& v : c) v = std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
                field.texels.push_back(c);
            }
        return field;
    }
};

// Float32 carries 24 bits (6e-8 relative). A step is a few dozen operations on values
// of order 1 to 10, with exp and division allowed a few units in the last place each
// on the GPU, and terms that nearly cancel (the drag's gv + (v0 - gv) k with |gv| up to
// 30, the spin's tangential kick times 40 x mFric): 2e-6 relative to the largest term
// bounds that, so a value may be off by 1e-5 times its own size or 2e-5 absolute.
// Any formula changed by a constant of the layer moves some value far beyond that.
constexpr float kRelative = 1e-5f, kAbsolute = 2e-5f;

TEST_F(DebrisStepFormulas, EveryPieceFollowsTheStepFormulas)
{
    MaterialPreset solid = kMaterialPresets[1];
    solid.mTurb = 0.1f; // turbulence and drips on a material that lands, slides and bounces
    solid.mDrip = 1.0f;
    struct Case {
        const char* what;
        MaterialPreset m;
        float amount;
        float inertia;
        bool allDead; // every piece dead before every frame: spawn tries only
    } cases[] = {
        {"Solid with turbulence and drips", solid, 1.0f, 1.0f, false},
        {"Fragment (light random gravity)", kMaterialPresets[0], 1.0f, 0.7f, false},
        {"Water (drips, smaller drops when violent)", kMaterialPresets[3], 0.5f, 1.0f, false},
        {"Gas Fire (rises, turbulence)", kMaterialPresets[5], 1.0f, 1.0f, false},
        {"Viscous, spawn tries only", kMaterialPresets[4], 1.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        SetPieces(FirstPieces(c.m));
        int compared = 0, ambiguous = 0, spawned = 0, hits = 0, drips = 0, refused = 0;
        for (int t = 0; t < kFrames; ++t) {
            if (c.allDead) SetPieces(std::vector<Piece>(fx::debris::kPieceCount));
            SetMask([t](float u, float v) { return MaskAt(u, v, t); });
            SetPhys([t](float u, float v) { return PhysAt(u, v, t); });
            SetMotion([t](float u, float v) { return MotionAt(u, v, t); });
            SetPicture([t](float u, float v) { return PictureAt(u, v, t); });
            const CpuField maskField = Cpu(MaskAt, t), physField = Cpu(PhysAt, t), motionField = Cpu(MotionAt, t);
            const CpuField pictureField = CpuPicture(t);
            DebrisControls controls;
            controls.amount = c.amount;
            controls.inertia = c.inertia;
            DebrisFrame f = Frame(c.m, controls, 4000 + 37 * t);
            f.frameDt = t % 2 ? 1.0f / 30.0f : 1.0f / 60.0f;

            StepInputs in;
            in.mask = &maskField;
            in.phys = &physField;
            in.motion = &motionField;
            in.picture = &pictureField;
            in.m = c.m;
            in.amount = c.amount;
            in.inertia = c.inertia;
            in.dt = f.frameDt;
            in.seed = f.seed;
            DebrisStepModel model(in);

            const std::vector<Piece> before = Pieces();
            simulation.Run(f, targets, quad);
            targets.Swap();
            const std::vector<Piece> after = Pieces();
            for (int i = 0; i < fx::debris::kPieceCount; ++i) {
                const StepResult want = model.Step(before[static_cast<size_t>(i)], i);
                if (want.ambiguous) {
                    ++ambiguous;
                    continue;
                }
                ++compared;
                spawned += want.piece.spawned > 0.5f;
                drips += want.drip;
                refused += want.candidates == 24 && want.piece.spawned < 0.5f;
                hits += before[static_cast<size_t>(i)].life > 0.0f &&
                    std::fabs(want.piece.spin - before[static_cast<size_t>(i)].spin * std::exp(-f.frameDt / 1.5f)) >
                        0.1f;
                const Piece& got = after[static_cast<size_t>(i)];
                const float g[16] = {got.posX, got.posY, got.velX, got.velY, got.life,    got.grav,
                                     got.ang,  got.spin, got.size, got.sd,   got.spawned, got.lifeS,
                                     got.z,    got.vz,   got.tilt, got.tspd};
                const Piece& w = want.piece;
                const float e[16] = {w.posX, w.posY, w.velX,    w.velY,  w.life, w.grav, w.ang,  w.spin,
                                     w.size, w.sd,   w.spawned, w.lifeS, w.z,    w.vz,   w.tilt, w.tspd};
                static const char* names[16] = {"pos.x", "pos.y", "vel.x",   "vel.y", "life", "grav", "ang",  "spin",
                                                "size",  "sd",    "spawned", "lifeS", "z",    "vz",   "tilt", "tspd"};
                for (int v = 0; v < 16; ++v)
                    EXPECT_LE(std::fabs(g[v] - e[v]), kAbsolute + kRelative * std::fabs(e[v]))
                        << c.what << ", frame " << t << ", piece " << i << " " << names[v] << ": GPU " << g[v]
                        << ", formulas " << e[v]
                        << (before[static_cast<size_t>(i)].life > 0.0f ? " (alive)" : " (dead)");
            }
        }
        // The sequence must exercise what it claims: births, body hits, and few near calls.
        EXPECT_GT(spawned, 20) << c.what;
        if (!c.allDead) {
            EXPECT_GT(hits, 0) << c.what;
        }
        EXPECT_GT(refused, 0) << c.what << ": no spawn try went through all 24 candidates";
        if (c.allDead) {
            EXPECT_GT(drips, 0) << c.what;
        }
        std::printf("%s: %d piece steps compared, %d near calls skipped, %d births (%d drips), %d body hits, "
                    "%d tries refused at all 24 candidates\n",
                    c.what, compared, ambiguous, spawned, drips, hits, refused);
        EXPECT_LT(ambiguous, compared / 50) << c.what << ": too many near calls to check";
    }
}

} // namespace
} // namespace debristest
