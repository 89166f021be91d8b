// The debris simulation pass on fields of the test's making: drag toward the terminal
// velocity, the floor, the frame sides, rising gas, the material that never collides,
// the body pushing pieces out, and the spawn rules (where, how often, drips).
#include "DebrisPasses.h"

#include <string>

namespace debristest {
namespace {

constexpr int kFragment = 0, kSolid = 1, kLeaf = 2, kWater = 3, kGasFire = 5, kLight = 6, kSparks = 7;
constexpr float kMidFragment = 0.5f * (0.012f + 0.034f);

class DebrisSimulation : public DebrisPasses {
protected:
    // Steps one piece (index 0, all others dead and nothing spawning) n frames.
    Piece Advance(Piece piece, const MaterialPreset& m, DebrisControls controls, int frames)
    {
        std::vector<Piece> pieces(fx::debris::kPieceCount);
        pieces[0] = piece;
        SetPieces(pieces);
        controls.amount = 0.0f; // no spawns
        for (int n = 1; n <= frames; ++n) Step(Frame(m, controls, n));
        return Pieces()[0];
    }
};

DebrisControls Controls(float collide = 1.0f, float ground = 1.0f)
{
    DebrisControls c;
    c.collide = collide;
    c.ground = ground;
    return c;
}

// [SECTION] Flight

TEST_F(DebrisSimulation, GravityAndDragApproachTheTerminalVelocityAtAnyFrameRate)
{
    // A middle-sized piece has the material's drag time constant; the velocity follows
    // the exact solution of linear drag, so 30 steps of 1/60 s land on the closed form.
    struct Case {
        int row;
        float grav;
    } cases[] = {{kSolid, 4.9f}, {kLeaf, 4.9f}, {kSparks, 2.2f}};
    for (const Case& c : cases) {
        const MaterialPreset& m = kMaterialPresets[c.row];
        Piece p = LivePiece(0.5f, 1.2f, 0.5f * (m.mSizeMin + m.mSizeMax));
        p.grav = c.grav;
        const float t = 30 * kDt, tau = m.mTau;
        const Piece after = Advance(p, m, Controls(0.0f, 0.0f), 30);
        const float terminal = -c.grav * tau;
        EXPECT_NEAR(after.velY, terminal * (1.0f - std::exp(-t / tau)), 1e-3f) << "row " << c.row;
        EXPECT_NEAR(after.posY, 1.2f + terminal * t - terminal * tau * (1.0f - std::exp(-t / tau)), 1e-3f)
            << "row " << c.row;
        EXPECT_NEAR(after.life, 0.8f - t / m.mLife, 1e-4f) << "ages by dt / (mLife x lifeS)";
    }
    // A heavier piece (twice the middle size) has twice the time constant.
    const MaterialPreset& leaf = kMaterialPresets[kLeaf];
    Piece heavy = LivePiece(0.5f, 1.2f, leaf.mSizeMin + leaf.mSizeMax);
    heavy.grav = 4.9f;
    const float heavyTau = leaf.mTau * 2.0f;
    EXPECT_NEAR(Advance(heavy, leaf, Controls(0.0f, 0.0f), 60).velY,
                -4.9f * heavyTau * (1.0f - std::exp(-1.0f / heavyTau)), 1e-3f);
}

TEST_F(DebrisSimulation, TheFloorBouncesOrSettlesAPieceThatComesDown)
{
    const MaterialPreset& solid = kMaterialPresets[kSolid]; // mRest 0.45, mFric 0.3
    const float size = 0.02f, floorY = 0.03f + size * 0.5f;
    struct Case {
        const char* what;
        float velY;
        float ground;
        float collide;
        bool landed;  // held at the floor line
        bool settled; // and at rest
    } cases[] = {
        {"hard landing bounces", -2.0f, 1.0f, 1.0f, true, false},
        {"soft landing settles (rebound below 0.06)", -0.03f, 1.0f, 1.0f, true, true},
        {"Ground at 0.5 removes the floor", -2.0f, 0.5f, 1.0f, false, false},
        // Ground is a switch, not a bounce strength: the same floor just above 0.5 as at 1.
        {"Ground just above 0.5 is the whole floor", -2.0f, 0.51f, 1.0f, true, false},
        {"Ground at 0.25 has no floor either", -2.0f, 0.25f, 1.0f, false, false},
        {"Collide at 0 ignores the floor", -2.0f, 1.0f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        Piece p = LivePiece(0.5f, floorY - 0.0005f, size);
        p.grav = 4.9f;
        p.velY = c.velY;
        p.velX = 0.5f;
        p.tilt = 0.4f;
        const Piece after = Advance(p, solid, Controls(c.collide, c.ground), 1);
        if (!c.landed) {
            EXPECT_LT(after.posY, floorY - 0.01f) << c.what;
            continue;
        }
        EXPECT_FLOAT_EQ(after.posY, floorY) << c.what;
        if (c.settled) {
            EXPECT_EQ(after.velY, 0.0f) << c.what;
        } else {
            EXPECT_GT(after.velY, 0.45f * 2.0f) << c.what << ": rebounds by the restitution";
            EXPECT_LT(after.velY, 0.45f * 2.2f) << c.what;
        }
        // Friction at the impact and while on the floor; the tilt lies down flat.
        EXPECT_LT(after.velX, 0.5f * (1.0f - 0.3f * 0.7f)) << c.what;
        EXPECT_LT(std::fabs(after.tilt), 0.4f) << c.what;
    }

    // A settled piece slides to a stop and lies flat.
    Piece resting = LivePiece(0.5f, floorY, size);
    resting.grav = 4.9f;
    resting.velX = 0.3f;
    resting.tilt = 2.8f;
    const Piece later = Advance(resting, solid, Controls(), 40);
    EXPECT_FLOAT_EQ(later.posY, floorY);
    EXPECT_LT(std::fabs(later.velX), 0.3f * std::exp(-40 * kDt * 6.0f * 0.3f) * 1.05f);
    EXPECT_NEAR(later.tilt, 3.14159f, 0.01f);
}

TEST_F(DebrisSimulation, FrameSidesAreWallsWithCollisionsAndTheBoundsKillWithout)
{
    const MaterialPreset& solid = kMaterialPresets[kSolid];
    Piece p = LivePiece(0.005f, 0.6f, 0.02f);
    p.velX = -1.5f;
    const Piece bounced = Advance(p, solid, Controls(1.0f, 0.0f), 1);
    EXPECT_EQ(bounced.posX, 0.0f);
    EXPECT_GT(bounced.velX, 0.0f) << "thrown back by the restitution";
    EXPECT_LT(bounced.velX, 1.5f * solid.mRest * 1.01f);

    Piece right = LivePiece(0.995f, 0.6f, 0.02f);
    right.velX = 1.5f;
    const Piece bouncedRight = Advance(right, solid, Controls(1.0f, 0.0f), 1);
    EXPECT_EQ(bouncedRight.posX, 1.0f);
    EXPECT_LT(bouncedRight.velX, 0.0f);

    // Without collisions the piece flies on and dies beyond x = -0.2.
    const Piece through = Advance(p, solid, Controls(0.0f, 0.0f), 1);
    EXPECT_LT(through.posX, 0.0f);
    EXPECT_GT(through.life, 0.0f);
    const Piece gone = Advance(p, solid, Controls(0.0f, 0.0f), 20);
    EXPECT_EQ(gone.life, 0.0f) << "dead beyond the bounds";

    // There is no ceiling: a piece thrown up dies above y = 1.35.
    Piece up = LivePiece(0.5f, 1.3f, 0.02f);
    up.velY = 6.0f;
    EXPECT_EQ(Advance(up, solid, Controls(), 1).life, 0.0f);
}

TEST_F(DebrisSimulation, GasRisesAndNeverLandsAndLightNeverCollides)
{
    // Gas Fire draws a negative gravity: its pieces rise and the floor ignores them.
    const MaterialPreset& gas = kMaterialPresets[kGasFire];
    Piece smoke = LivePiece(0.5f, 0.02f, 0.03f);
    smoke.grav = -0.9f;
    smoke.velY = -0.2f;
    const Piece risen = Advance(smoke, gas, Controls(), 1);
    EXPECT_LT(risen.posY, 0.03f + 0.015f) << "not lifted onto the floor line";
    EXPECT_GT(Advance(smoke, gas, Controls(), 90).velY, 0.0f) << "rises";

    // A floating Fragment piece (gravity 0.05 or less) passes the floor line too.
    Piece floating = LivePiece(0.5f, 0.035f, 0.02f);
    floating.grav = 0.04f;
    floating.velY = -0.5f;
    EXPECT_LT(Advance(floating, kMaterialPresets[kFragment], Controls(), 1).posY, 0.03f);

    // Light has mCollide 0: no wall and no floor, whatever Collide and Ground say.
    const MaterialPreset& light = kMaterialPresets[kLight];
    Piece spark = LivePiece(0.002f, 0.6f, 0.01f);
    spark.velX = -1.0f;
    EXPECT_LT(Advance(spark, light, Controls(1.0f, 1.0f), 1).posX, 0.0f);
    Piece falling = LivePiece(0.5f, 0.04f, 0.01f);
    falling.grav = 0.5f;
    falling.velY = -1.0f;
    EXPECT_LT(Advance(falling, light, Controls(1.0f, 1.0f), 1).posY, 0.03f);
}

// [SECTION] The body

TEST_F(DebrisSimulation, TheBodyPushesAPieceThatEntersItBackOut)
{
    // The body fills x < 0.5; its wide mask rises from 0.5 at the outline inward, so the
    // outward normal is +x.
    SetMask([](float u, float) {
        const float inside = u < 0.5f ? 1.0f : 0.0f;
        return Texel{inside, inside * 0.8f, std::clamp(0.5f + (0.5f - u) * 4.0f, 0.0f, 1.0f), 1.0f};
    });
    const MaterialPreset& m = kMaterialPresets[kFragment];
    struct Case {
        const char* what;
        float life; // 0.8 is 0.36 s of material age; above 1 - 0.08 / 1.8 is younger than 0.08 s
        float z;
        float collide;
        bool pushed;
    } cases[] = {
        {"in the body", 0.8f, 0.0f, 1.0f, true},
        {"younger than 0.08 s", 0.98f, 0.0f, 1.0f, false},
        {"off the body's depth", 0.8f, 0.3f, 1.0f, false},
        {"Collide 0", 0.8f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        Piece p = LivePiece(0.45f, 0.6f, kMidFragment);
        p.life = c.life;
        p.z = c.z;
        p.velX = -0.5f; // moving into the body
        const Piece through = Advance(p, m, Controls(0.0f, 0.0f), 1);
        const Piece after = Advance(p, m, Controls(c.collide, 0.0f), 1);
        if (c.pushed) {
            // Pushed out by the depth into the soft mask (0.8) plus 0.004, in true proportions.
            const float pen = (0.8f - 0.5f) * 0.03f + 0.004f;
            EXPECT_NEAR(after.posX, through.posX + pen / kAspect, 2e-4f) << c.what;
            EXPECT_GT(after.velX, 0.0f) << c.what << ": bounces out along the normal";
        } else {
            EXPECT_EQ(after.posX, through.posX) << c.what << ": passes through";
            EXPECT_LT(after.velX, 0.0f) << c.what;
        }
    }
}

// [SECTION] Spawning

class DebrisSpawning : public DebrisSimulation {
protected:
    void SetUp() override
    {
        DebrisSimulation::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ShedEverywhere();
    }

    // Fields on which every candidate point passes: the whole picture is outline (wide
    // mask 0.5), recently moving (motion 1), the body moves right (1, scaled to 1.6)
    // and the picture is opaque.
    void ShedEverywhere()
    {
        SetMask([](float, float) { return Texel{0.0f, 0.5f, 0.5f, 1.0f}; });
        SetMotion([](float, float) { return Texel{1.0f, 1.0f, 0.5f, 1.0f}; });
        SetPhys([](float, float) { return Texel{1.0f, 0.0f, 0.0f, 0.0f}; });
        SetPicture([](float u, float v) { return Texel{u, v, 0.5f, 1.0f}; });
    }

    // Share of dead pieces that spawn per frame over `frames` frames, every piece dead
    // before each frame.
    float SpawnRate(const MaterialPreset& m, float amount, int frames)
    {
        int born = 0;
        DebrisControls controls;
        controls.amount = amount;
        for (int n = 1; n <= frames; ++n) {
            SetPieces(std::vector<Piece>(fx::debris::kPieceCount));
            Step(Frame(m, controls, n));
            for (const Piece& p : Pieces()) born += p.spawned > 0.5f ? 1 : 0;
        }
        return static_cast<float>(born) / static_cast<float>(frames * fx::debris::kPieceCount);
    }
};

TEST_F(DebrisSpawning, EachDeadPieceSpawnsWithTheProbabilityOfDebrisAndMaterialCappedAt95Percent)
{
    // 40 frames x 96 pieces; the seed sequence is fixed, so the count is too. Four
    // standard deviations of the binomial count are allowed.
    struct Case {
        int row;
        float amount;
        float want;
    } cases[] = {
        {kFragment, 0.35f, 0.21f}, // the defaults: 0.35 x 0.6 x 1
        {kWater, 0.5f, 0.66f},     // mSpawn 2.2
        {8, 1.0f, 0.95f},          // Sand Dust: 1.8 capped
        {kFragment, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const float rate = SpawnRate(kMaterialPresets[c.row], c.amount, 40);
        const float sigma = std::sqrt(std::max(c.want * (1.0f - c.want), 1e-6f) / (40.0f * 96.0f));
        EXPECT_NEAR(rate, c.want, 4.0f * sigma + 1e-6f) << "row " << c.row << " Debris " << c.amount;
    }
}

TEST_F(DebrisSpawning, ANewPieceStartsAtItsCandidateWithTheBodysMomentum)
{
    const MaterialPreset& m = kMaterialPresets[kSolid];
    DebrisControls controls;
    controls.amount = 1.0f;
    SetPieces(std::vector<Piece>(fx::debris::kPieceCount));
    Step(Frame(m, controls, 5));
    int born = 0;
    for (const Piece& p : Pieces()) {
        if (p.spawned < 0.5f) continue;
        ++born;
        EXPECT_EQ(p.life, 1.0f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_GE(p.posX, 0.0f);
        EXPECT_LE(p.posX, 1.0f);
        EXPECT_GE(p.lifeS, 0.6f);
        EXPECT_LE(p.lifeS, 1.4f);
        EXPECT_GE(p.size, m.mSizeMin * 0.4f);
        EXPECT_LE(p.size, m.mSizeMax * 2.0f);
        EXPECT_GE(p.grav, m.mG * 0.8f - 1e-4f);
        EXPECT_LE(p.grav, m.mG * 1.2f + 1e-4f);
        // The body moves right at 1.6 (after the scaling); the piece takes it along (with
        // a mass factor and some scatter), never flung against it.
        EXPECT_GT(p.velX, 0.0f);
    }
    EXPECT_GT(born, 40) << "about 0.6 of 96";
}

TEST_F(DebrisSpawning, AStillBodyShedsNothingButDripsFromItsUnderside)
{
    // The body above y = 0.5, its wide mask rising upward: the outline's outward normal
    // points down there, as under an arm. It does not move.
    SetPhys([](float, float) { return Texel{0, 0, 0, 0}; });
    SetMask([](float, float v) {
        return Texel{v > 0.5f ? 1.0f : 0.0f, 0.5f, std::clamp(0.5f + (v - 0.5f) * 2.0f, 0.0f, 1.0f), 1.0f};
    });
    struct Case {
        int row;
        bool drips;
    } cases[] = {{kFragment, false}, {kSolid, false}, {kWater, true}, {4 /* Viscous */, true}};
    for (const Case& c : cases) {
        const MaterialPreset& m = kMaterialPresets[c.row];
        DebrisControls controls;
        controls.amount = 1.0f;
        int drops = 0;
        for (int n = 1; n <= 10; ++n) {
            SetPieces(std::vector<Piece>(fx::debris::kPieceCount));
            Step(Frame(m, controls, n));
            for (const Piece& p : Pieces()) {
                if (p.spawned < 0.5f) continue;
                ++drops;
                EXPECT_EQ(p.velX, 0.0f) << "row " << c.row;
                EXPECT_EQ(p.velY, -0.05f) << "row " << c.row << ": a drip just starts to fall";
                EXPECT_EQ(p.vz, 0.0f) << "row " << c.row;
                EXPECT_NEAR(p.posY, 0.5f, 0.33f) << "row " << c.row << ": on the outline";
            }
        }
        if (c.drips)
            EXPECT_GT(drops, 0) << "row " << c.row;
        else
            EXPECT_EQ(drops, 0) << "row " << c.row;
    }
}

TEST_F(DebrisSpawning, PiecesBreakOnlyOffVisibleMovingOutline)
{
    // Each field in turn refuses every candidate.
    struct Case {
        const char* what;
        std::function<void(DebrisPasses&)> spoil;
    } cases[] = {
        {"far from the outline", [](DebrisPasses& t) { t.SetMask([](float, float) {
                                                           return Texel{1, 1, 1, 1};
                                                       }); }},
        {"no recent motion", [](DebrisPasses& t) { t.SetMotion([](float, float) {
                                                       return Texel{0.2f, 0, 0, 1};
                                                   }); }},
        {"body slower than 0.15",
         [](DebrisPasses& t) { t.SetPhys([](float, float) {
                                   return Texel{0.04f, 0, 0, 0};
                               }); }},
        {"picture not opaque enough",
         [](DebrisPasses& t) { t.SetPicture([](float, float) {
                                   return Texel{0.2f, 0.2f, 0.2f, 0.5f};
                               }); }},
    };
    EXPECT_GT(SpawnRate(kMaterialPresets[kSolid], 1.0f, 5), 0.5f) << "the unspoilt fields shed";
    for (const Case& c : cases) {
        ShedEverywhere();
        c.spoil(*this);
        EXPECT_EQ(SpawnRate(kMaterialPresets[kSolid], 1.0f, 5), 0.0f) << c.what;
    }
}

} // namespace
} // namespace debristest
