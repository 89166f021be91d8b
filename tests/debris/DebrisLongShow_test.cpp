// The debris layer far into a show: its random draws are as good after hours as in the
// first second (spawn draws, candidate points and birth values over 1000 frames at
// debris frames near 0, 5000 and 9000; Digital's flicker and the twinkles at clock
// values near 0, 1200 and 4000 s), and a piece sliding on the floor slows alike at any
// frame rate.
#include "DebrisPasses.h"

#include <string>

namespace debristest {
namespace {

constexpr int kFragment = 0, kSolid = 1, kDigital = 9;
constexpr int kWindow = 1000;    // frames (or flicker steps) per window
constexpr int kLookShapeRow = 6; // the look record row with the shape's values (kDebrisLookGLSL)

// A share drawn k times out of n with probability p spreads with sigma sqrt(p(1-p)/n).
// Five sigma leave a sound hash a chance below 6e-7 per share to fall outside, so the
// hundreds of shares a test checks together fail by chance less than once in 1000 runs,
// while a hash that has run out of bits puts whole pieces at 0 or 1.
double Bound(double p, int n) { return 5.0 * std::sqrt(p * (1.0 - p) / n); }

class DebrisLongShow : public DebrisPasses {
protected:
    // Fields on which every candidate point passes (outline everywhere, recent motion,
    // the body moving right at 1.6, an opaque picture): a dead piece spawns exactly when
    // its spawn draw passes, at the first candidate.
    void ShedEverywhere()
    {
        SetMask([](float, float) { return Texel{0.0f, 0.5f, 0.5f, 1.0f}; });
        SetMotion([](float, float) { return Texel{1.0f, 1.0f, 0.5f, 1.0f}; });
        SetPhys([](float, float) { return Texel{1.0f, 0.0f, 0.0f, 0.0f}; });
        SetPicture([](float u, float v) { return Texel{u, v, 0.5f, 1.0f}; });
    }
};

// Counts of values in [0, 1) in ten equal bins.
struct Histogram {
    int bins[10] = {};
    int total = 0;
    void Add(float value)
    {
        bins[std::clamp(static_cast<int>(value * 10.0f), 0, 9)] += 1;
        ++total;
    }
    // The largest departure of a bin's share from 1/10, in units of its binomial bound.
    double WorstOverBound() const
    {
        double worst = 0.0;
        for (int b : bins) worst = std::max(worst, std::fabs(static_cast<double>(b) / total - 0.1) / Bound(0.1, total));
        return worst;
    }
};

TEST_F(DebrisLongShow, SpawnDrawsCandidatesAndBirthValuesKeepTheirQualityForHours)
{
    // Fragment at the default Debris 0.35: every dead piece passes its spawn draw with
    // probability 0.21 in each frame. Each born piece shows its first candidate point
    // (its position) and its four birth draws: gravity 0.02 + 0.12 hh.x, spin from
    // hh.y, tumbling from hh.z and depth speed from hh.w (the body's speed 3.2 in true
    // proportions makes `strong` 1).
    ShedEverywhere();
    const MaterialPreset& m = kMaterialPresets[kFragment];
    DebrisControls controls;
    controls.amount = 0.35f;
    const double p = 0.35 * 0.6 * m.mSpawn;
    const std::vector<Piece> dead(fx::debris::kPieceCount);
    for (int start : {1, 5000, 9000}) {
        std::vector<int> passes(fx::debris::kPieceCount, 0);
        Histogram posX, posY, hh[4];
        for (int n = start; n < start + kWindow; ++n) {
            SetPieces(dead);
            simulation.Run(Frame(m, controls, n), targets, quad);
            targets.Swap();
            const std::vector<Piece> now = Pieces();
            for (int i = 0; i < fx::debris::kPieceCount; ++i) {
                const Piece& piece = now[static_cast<size_t>(i)];
                if (piece.spawned < 0.5f) continue;
                ++passes[static_cast<size_t>(i)];
                posX.Add(piece.posX);
                posY.Add(piece.posY);
                hh[0].Add((piece.grav - 0.02f) / 0.12f);
                hh[1].Add(piece.spin / (2.0f * m.mSpin * 1.5f) + 0.5f);
                hh[2].Add(piece.tspd / (2.0f * (m.mSpin * 1.2f + 0.4f) * 1.4f) + 0.5f);
                hh[3].Add(piece.vz / (2.0f * (m.mPop * 1.8f + 0.15f) * 1.4f) + 0.5f);
            }
        }
        int outside = 0;
        double lowest = 1.0, highest = 0.0;
        for (int count : passes) {
            const double rate = static_cast<double>(count) / kWindow;
            lowest = std::min(lowest, rate);
            highest = std::max(highest, rate);
            outside += std::fabs(rate - p) > Bound(p, kWindow);
        }
        EXPECT_EQ(outside, 0) << "frames " << start << "+: per-piece spawn rates " << lowest << " to " << highest
                              << ", want " << p << " +- " << Bound(p, kWindow);
        const char* names[6] = {"position x", "position y", "hh.x", "hh.y", "hh.z", "hh.w"};
        const Histogram* histograms[6] = {&posX, &posY, &hh[0], &hh[1], &hh[2], &hh[3]};
        for (int h = 0; h < 6; ++h)
            EXPECT_LE(histograms[h]->WorstOverBound(), 1.0)
                << "frames " << start << "+: " << names[h] << " not even over ten bins";
    }
}

TEST_F(DebrisLongShow, DigitalBlocksFlickerAlikeAtAnyClock)
{
    // Each block is off when its draw for the current fifteenth of a second is below
    // 0.18. Over 1000 consecutive steps every block is off 18 % of the time, near the
    // start of the clock as near its wrap at 4096 s.
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    for (size_t i = 0; i < pieces.size(); ++i) pieces[i] = LivePiece(0.5f, 0.5f);
    SetPieces(pieces);
    const MaterialPreset& m = kMaterialPresets[kDigital];
    for (float start : {0.0f, 1200.0f, 4000.0f}) {
        std::vector<int> off(fx::debris::kPieceCount, 0);
        const int firstStep = static_cast<int>(start * 15.0f);
        for (int step = firstStep; step < firstStep + kWindow; ++step) {
            const float clock = (static_cast<float>(step) + 0.5f) / 15.0f;
            look.Run(Frame(m, DebrisControls{}, 1, clock), targets, quad);
            const std::vector<float> records = testsupport::ReadTextureFloats(
                targets.Look().Texture(), fx::debris::kPieceCount, fx::debris::kLookRows);
            for (int i = 0; i < fx::debris::kPieceCount; ++i)
                off[static_cast<size_t>(i)] +=
                    records[(static_cast<size_t>(kLookShapeRow) * fx::debris::kPieceCount + i) * 4] > 0.5f;
        }
        int outside = 0;
        int lowest = kWindow, highest = 0;
        for (int count : off) {
            lowest = std::min(lowest, count);
            highest = std::max(highest, count);
            outside += std::fabs(static_cast<double>(count) / kWindow - 0.18) > Bound(0.18, kWindow);
        }
        EXPECT_EQ(outside, 0) << "clock " << start << " s: blocks off " << lowest << " to " << highest << " of "
                              << kWindow << " steps, want 18 % +- " << Bound(0.18, kWindow) * 100.0 << " %";
    }
}

TEST_F(DebrisLongShow, LightsAndSparksTwinkleAlikeAtAnyClock)
{
    // The twinkles are sines of the clock, not hashes: at 4000 s the float clock still
    // resolves 0.5 ms, so over 10 s of frames each piece's brightness factor sweeps its
    // whole range about its mean, as it does near the start. Light: 0.55 + 0.45 sin(..)
    // in full (mTwinkle 1), mean 0.55; Sparks: mix(1, 0.7 + 0.3 sin(..), 0.3), mean 0.91.
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    for (size_t i = 0; i < pieces.size(); ++i) {
        pieces[i] = LivePiece(0.5f, 0.5f);
        pieces[i].sd = 97.0f * static_cast<float>(i) / 96.0f;
    }
    SetPieces(pieces);
    struct Case {
        int row;
        float low, high, mean;
    } cases[] = {{6, 0.1f, 1.0f, 0.55f}, {7, 0.82f, 1.0f, 0.91f}};
    for (const Case& c : cases) {
        for (float start : {0.0f, 1200.0f, 4000.0f}) {
            std::vector<float> lowest(fx::debris::kPieceCount, 2.0f), highest(fx::debris::kPieceCount, -1.0f);
            std::vector<double> sum(fx::debris::kPieceCount, 0.0);
            constexpr int kSteps = 600;
            for (int k = 0; k < kSteps; ++k) {
                const float clock = start + static_cast<float>(k) / 60.0f;
                look.Run(Frame(kMaterialPresets[c.row], DebrisControls{}, 1, clock), targets, quad);
                const std::vector<float> records = testsupport::ReadTextureFloats(
                    targets.Look().Texture(), fx::debris::kPieceCount, fx::debris::kLookRows);
                for (size_t i = 0; i < pieces.size(); ++i) {
                    const float v = records[(static_cast<size_t>(kLookShapeRow) * fx::debris::kPieceCount + i) * 4 +
                                            (c.row == 6 ? 0 : 1)];
                    lowest[i] = std::min(lowest[i], v);
                    highest[i] = std::max(highest[i], v);
                    sum[i] += v;
                }
            }
            for (size_t i = 0; i < pieces.size(); ++i) {
                EXPECT_LT(lowest[i], c.low + 0.01f) << "row " << c.row << " clock " << start << " piece " << i;
                EXPECT_GT(highest[i], c.high - 0.01f) << "row " << c.row << " clock " << start << " piece " << i;
                EXPECT_NEAR(sum[i] / kSteps, c.mean, 0.03) << "row " << c.row << " clock " << start << " piece " << i;
            }
        }
    }
}

TEST_F(DebrisLongShow, APieceSlidingOnTheFloorSlowsAlikeAtAnyFrameRate)
{
    // A Solid piece lying on the floor line, sliding at 0.3: after 0.5 s only the
    // sliding friction exp(-dt 6 mFric) and the air drag have slowed it, at 30, 60, 120
    // and 240 frames a second alike.
    const MaterialPreset& m = kMaterialPresets[kSolid];
    const float size = 0.5f * (m.mSizeMin + m.mSizeMax);
    DebrisControls controls;
    controls.amount = 0.0f;
    const float want = 0.3f * std::exp(-0.5f * 6.0f * m.mFric) * std::exp(-0.5f / m.mTau);
    for (int rate : {30, 60, 120, 240}) {
        std::vector<Piece> pieces(fx::debris::kPieceCount);
        Piece& p = pieces[0];
        p = LivePiece(0.3f, 0.03f + size * 0.5f, size);
        p.grav = m.mG;
        p.velX = 0.3f;
        SetPieces(pieces);
        for (int n = 1; n <= rate / 2; ++n) {
            DebrisFrame f = Frame(m, controls, n);
            f.frameDt = 1.0f / static_cast<float>(rate);
            simulation.Run(f, targets, quad);
            targets.Swap();
        }
        const Piece after = Pieces()[0];
        EXPECT_FLOAT_EQ(after.posY, 0.03f + size * 0.5f) << rate << " fps: stays on the floor";
        EXPECT_NEAR(after.velX, want, 0.02f * want) << rate << " fps";
    }
}

} // namespace
} // namespace debristest
