// The debris atlas capture and render passes on pieces of the test's making: the nine
// shapes drawn in isolation, the two depth layers around the effect picture, glow, floor
// shadows, and what the output looks like far from every piece.
#include "DebrisPasses.h"

#include <string>

namespace debristest {
namespace {

using DebrisRender = DebrisPasses;

constexpr Texel kGrey = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr Texel kClear = {0.0f, 0.0f, 0.0f, 0.0f};

// The shape tests put one piece on the centre of pixel (64, 32), with a radius of 20
// pixels, so points given in units of the radius land on pixel centres.
constexpr int kCentreX = 64, kCentreY = 32;
constexpr float kRadiusPixels = 20.0f;
constexpr float kSize = kRadiusPixels / kPictureH;

Piece CentredPiece() { return LivePiece((kCentreX + 0.5f) / kPictureW, (kCentreY + 0.5f) / kPictureH, kSize); }

// The pixel at (x, y) radii from the centred piece.
const float* Around(const FloatImage& image, float x, float y)
{
    return image.at(kCentreX + static_cast<int>(std::lround(x * kRadiusPixels)),
                    kCentreY + static_cast<int>(std::lround(y * kRadiusPixels)));
}

// A clock at which block 0 is shown (or, with `off`, flickered away).
float BlockClock(bool off)
{
    for (int k = 1; k < 1000; ++k) {
        const float h = Draw(DrawKey(k, 0), kDrawFlicker);
        if (off ? h < 0.1f : h > 0.4f) return (static_cast<float>(k) + 0.5f) / 15.0f;
    }
    return 0.0f;
}

// [SECTION] Shapes

TEST_F(DebrisRender, EachShapeHasItsOutline)
{
    // One piece of radius 0.3 at the centre of a transparent picture, at rest, face-on,
    // behind the picture (so it shows where the picture is clear). Points are given in
    // units of the radius from the centre; covered means alpha above 0.5, uncovered
    // below 0.05 (the light point and the spark glow instead: on-axis against beside).
    struct Point {
        float x, y;
        bool covered;
    };
    struct Case {
        const char* shape;
        int index;
        float velX;
        std::vector<Point> points;
    } cases[] = {
        // sd 0: a wavy outline 0.72 + 0.14 sin(3 th) + 0.08 sin(5 th), 0.90 at 30 degrees, 0.66 at 90.
        {"0 chip",
         0,
         0.0f,
         {{0, 0, true},
          {0.4f, 0, true},
          {0.69f, 0.4f, true},
          {0, 0.75f, false},
          {1.0f, 0, false},
          {-0.7f, -0.7f, false}}},
        // sd 0: a triangle with a corner at angle 0 and an edge facing angle pi.
        {"1 polygon", 1, 0.0f, {{0, 0, true}, {0.65f, 0, true}, {-0.65f, 0, false}, {0.95f, 0, false}}},
        {"2 leaf",
         2,
         0.0f,
         {{0, 0, true}, {0, 0.8f, true}, {0.3f, 0, true}, {0.5f, 0, false}, {0.3f, 0.8f, false}, {0, 1.1f, false}}},
        {"3 drop", 3, 0.0f, {{0, 0, true}, {0.7f, 0, true}, {0, -0.7f, true}, {1.05f, 0, false}}},
        // Three lobes rolled toward +x: fuller on that side.
        {"4 cloud", 4, 0.0f, {{0, 0, true}, {0.5f, 0, true}, {-0.5f, 0, false}, {2.5f, 0, false}}},
        {"7 grain", 7, 0.0f, {{0, 0, true}, {0.6f, 0, true}, {1.05f, 0, false}}},
        // A square, not a disc: its corner region is covered where a disc of the same
        // side would not be.
        {"8 block", 8, 0.0f, {{0, 0, true}, {0.65f, 0.65f, true}, {0.8f, 0, false}, {0, -0.8f, false}}},
    };
    for (const Case& c : cases) {
        FillAtlas(kGrey);
        std::vector<Piece> pieces(fx::debris::kPieceCount);
        pieces[0] = CentredPiece();
        pieces[0].velX = c.velX;
        SetPieces(pieces);
        const FloatImage image = Render(Frame(PlainShape(c.index), DebrisControls(), 1, BlockClock(false)));
        for (const Point& p : c.points) {
            const float a = Around(image, p.x, p.y)[3];
            if (p.covered)
                EXPECT_GT(a, c.index == 4 ? 0.3f : 0.5f) << c.shape << " at (" << p.x << ", " << p.y << ")";
            else
                EXPECT_LT(a, c.index == 4 ? 0.25f : 0.05f) << c.shape << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_F(DebrisRender, LightsGlowInACrossAndSparksStreakBehindTheirTravel)
{
    FillAtlas(kGrey);
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    pieces[0] = CentredPiece();
    SetPieces(pieces);
    const FloatImage light = Render(Frame(PlainShape(5), DebrisControls()));
    const auto alphaAt = [&](const FloatImage& image, float x, float y) { return Around(image, x, y)[3]; };
    EXPECT_EQ(alphaAt(light, 0, 0), 1.0f) << "a bright core";
    EXPECT_GT(alphaAt(light, 1.0f, 0), 5.0f * alphaAt(light, 0.7f, 0.7f)) << "the flare runs along the axes";
    EXPECT_GT(alphaAt(light, 0, -1.0f), 5.0f * alphaAt(light, -0.7f, -0.7f));
    // The halo is cut where the piece's reach ends (1.7 radii at rest, 34 pixels here).
    EXPECT_GT(light.at(kCentreX + 33, kCentreY)[3], 0.0f);
    EXPECT_EQ(light.at(kCentreX + 34, kCentreY + 3)[3], 0.0f) << "34.13 pixels from the centre";
    // A glow layer's alpha is its brightest channel.
    const float* glow = Around(light, 1.0f, 0);
    EXPECT_NEAR(glow[3], std::max({glow[0], glow[1], glow[2]}), 1e-5f);

    pieces[0].velX = 1.0f; // travelling right
    SetPieces(pieces);
    const FloatImage spark = Render(Frame(PlainShape(6), DebrisControls()));
    EXPECT_GT(alphaAt(spark, -0.5f, 0), 0.3f) << "the streak trails behind";
    EXPECT_LT(alphaAt(spark, 0.5f, 0), 0.02f) << "nothing ahead";
    EXPECT_LT(alphaAt(spark, -0.5f, 0.7f), 0.1f) << "thin across";
    const float* hot = Around(spark, -0.5f, 0);
    EXPECT_GT(hot[0], hot[2]) << "white-hot to orange: more red than blue";
}

TEST_F(DebrisRender, DigitalBlocksFlickerOffAtRandom)
{
    FillAtlas(kGrey);
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    pieces[0] = CentredPiece();
    SetPieces(pieces);
    EXPECT_GT(Around(Render(Frame(PlainShape(8), DebrisControls(), 1, BlockClock(false))), 0, 0)[3], 0.5f);
    EXPECT_EQ(Around(Render(Frame(PlainShape(8), DebrisControls(), 1, BlockClock(true))), 0, 0)[3], 0.0f);
}

// [SECTION] Layers and composition

TEST_F(DebrisRender, FrontPiecesCoverTheBodyAndBackPiecesShowOnlyBesideIt)
{
    FillAtlas(kGrey);
    struct Case {
        const char* what;
        float z;
        Texel picture;
        float mask;   // the body under the piece
        bool changed; // the centre pixel differs from the picture
    } cases[] = {
        {"behind the body in an opaque picture", 0.5f, {1, 0, 0, 1}, 1.0f, false},
        {"in front of the body", -0.5f, {1, 0, 0, 1}, 1.0f, true},
        {"behind an opaque picture beside the body", 0.5f, {1, 0, 0, 1}, 0.0f, true},
        {"behind a clear picture", 0.5f, kClear, 0.0f, true},
        {"behind a clear picture that the mask covers", 0.5f, kClear, 1.0f, true},
        {"at z -0.05 still behind the body", -0.05f, {1, 0, 0, 1}, 1.0f, false},
    };
    for (const Case& c : cases) {
        SetPicture([&](float, float) { return c.picture; });
        SetMask([&](float, float) { return Texel{c.mask, 0, 0, 0}; });
        std::vector<Piece> pieces(fx::debris::kPieceCount);
        pieces[0] = LivePiece(0.5f, 0.5f, 0.2f);
        pieces[0].z = c.z;
        SetPieces(pieces);
        const FloatImage image = Render(Frame(PlainShape(0), DebrisControls()));
        const float* px = PixelAt(image, 1.0f, 0.5f);
        const float diff = std::fabs(px[0] - c.picture[0]) + std::fabs(px[1] - c.picture[1]) +
            std::fabs(px[2] - c.picture[2]) + std::fabs(px[3] - c.picture[3]);
        if (c.changed)
            EXPECT_GT(diff, 0.1f) << c.what;
        else
            EXPECT_EQ(diff, 0.0f) << c.what;
    }
}

TEST_F(DebrisRender, FarFromEveryPieceTheOutputIsThePictureAndAlwaysValidPremultiplied)
{
    // A picture with clear, half-clear and opaque parts; glossy drops (whose colour is
    // not premultiplied), glowing lights and chips on it, near and far, some fading.
    SetPicture([](float u, float v) {
        const float a = u < 0.33f ? 0.0f : (u < 0.66f ? 0.5f : 1.0f);
        return Texel{a * v, a * 0.3f, a * (1.0f - v), a};
    });
    FillAtlas({0.9f, 0.8f, 0.2f, 1.0f});
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    const float xs[] = {0.2f, 0.5f, 0.8f};
    const float zs[] = {-0.6f, 0.0f, 0.7f};
    for (int i = 0; i < 9; ++i) {
        pieces[i] = LivePiece(xs[i % 3], 0.3f + 0.2f * static_cast<float>(i / 3), 0.06f);
        pieces[i].z = zs[i / 3];
        pieces[i].life = i % 2 ? 0.8f : 0.2f;
        pieces[i].velY = 0.5f;
        pieces[i].sd = 7.0f * static_cast<float>(i);
    }
    SetPieces(pieces);
    std::vector<unsigned char> bytes(static_cast<size_t>(kPictureW) * kPictureH * 4);
    glBindTexture(GL_TEXTURE_2D, picture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int shape : {0, 3, 5}) {
        const FloatImage image = Render(Frame(PlainShape(shape), DebrisControls()));
        int far = 0;
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x) {
                const float* px = image.at(x, y);
                ASSERT_GE(px[3], 0.0f);
                ASSERT_LE(px[3], 1.0f);
                for (int ch = 0; ch < 3; ++ch) {
                    ASSERT_GE(px[ch], 0.0f) << "shape " << shape << " at " << x << ", " << y;
                    ASSERT_LE(px[ch], px[3]) << "shape " << shape << " at " << x << ", " << y;
                }
                // Farther than any piece's reach (0.06 x 1.9 here, with growth) and above the floor strip.
                const float X = (x + 0.5f) / kPictureW * kAspect, Y = (y + 0.5f) / kPictureH;
                bool nearAPiece = Y < 0.08f;
                for (int i = 0; i < 9; ++i) {
                    const float persp = 2.0f / std::max(2.0f + pieces[i].z, 0.35f);
                    const float cx = kAspect * 0.5f + (pieces[i].posX * kAspect - kAspect * 0.5f) * persp;
                    const float cy = 0.5f + (pieces[i].posY - 0.5f) * persp;
                    nearAPiece = nearAPiece || std::hypot(X - cx, Y - cy) < 0.06f * persp * 2.0f + 0.02f;
                }
                if (nearAPiece) continue;
                ++far;
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(px[ch], bytes[(static_cast<size_t>(y) * kPictureW + x) * 4 + ch] / 255.0f, 1e-6f)
                        << "shape " << shape << " at " << x << ", " << y;
            }
        EXPECT_GT(far, kPictureW * kPictureH / 2);
    }
}

TEST_F(DebrisRender, FloorShadowsFallInTheBottomStripWhereNoBodyCoversThem)
{
    FillAtlas(kGrey);
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    pieces[0] = LivePiece(0.5f, 0.2f, 0.05f);  // 0.17 above the floor line: casts a shadow
    pieces[1] = LivePiece(0.5f, 0.2f, 0.05f);  // the same again: shadows do not add up
    pieces[2] = LivePiece(0.25f, 0.3f, 0.05f); // too high to cast one
    SetPieces(pieces);
    const FloatImage image = Render(Frame(PlainShape(0), DebrisControls()));
    // Under the piece on the pixel row of the floor line (centre 0.0234): exp(-d^2 /
    // (2 size^2)) over the distance, stretched 5 times upright, times exp(-12 height) / 2.
    const float rowY = 1.5f / kPictureH, dy = (rowY - 0.03f) * 5.0f, dx = 1.0f / kPictureW;
    const float want = std::exp(-(dx * dx + dy * dy) / (2.0f * 0.05f * 0.05f)) * std::exp(-0.17f * 12.0f) * 0.5f;
    const float* under = image.at(kPictureW / 2, 1);
    EXPECT_NEAR(under[3], want, 1e-4f) << "at most 0.5 of black, fading with the height";
    EXPECT_EQ(under[0] + under[1] + under[2], 0.0f) << "black";
    EXPECT_EQ(PixelAt(image, 1.0f, 0.1f)[3], 0.0f) << "none above the strip";
    EXPECT_EQ(PixelAt(image, 0.5f, 0.03f)[3], 0.0f) << "none under the high piece";
    EXPECT_LT(PixelAt(image, 1.5f, 0.03f)[3], 1e-4f) << "none far to the side";

    // On an opaque picture: on the floor beside the body, not over the body.
    SetPicture([](float, float) { return Texel{0.2f, 0.4f, 0.6f, 1.0f}; });
    const FloatImage backdrop = Render(Frame(PlainShape(0), DebrisControls()));
    EXPECT_NEAR(backdrop.at(kPictureW / 2, 1)[2], 0.6f * (1.0f - want), 1e-4f) << "the shadow darkens the floor";
    EXPECT_NEAR(backdrop.at(kPictureW / 2, 1)[3], 1.0f, 1e-6f);
    SetMask([](float, float) { return Texel{1, 0, 0, 0}; });
    const FloatImage body = Render(Frame(PlainShape(0), DebrisControls()));
    EXPECT_NEAR(body.at(kPictureW / 2, 1)[2], 0.6f, 1e-6f) << "the body hides the shadow";
}

// [SECTION] Atlas

TEST_F(DebrisRender, ANewbornPiecesCellTakesThePictureAroundItsBirthPoint)
{
    SetPicture([](float u, float v) { return Texel{u, v, 0.5f, 1.0f}; });
    FillAtlas(kGrey);
    const int newborn = 13; // column 1, row 1
    std::vector<Piece> pieces(fx::debris::kPieceCount);
    pieces[newborn] = LivePiece(0.3f, 0.6f, 0.1f);
    pieces[newborn].life = 1.0f;
    pieces[newborn].spawned = 1.0f;
    pieces[newborn + 1] = LivePiece(0.7f, 0.4f, 0.1f); // alive, not newborn: keeps its cell
    // The capture reads the state just computed (the next set) and writes the next atlas.
    SetPieces(pieces);
    targets.Swap();
    atlas.Run(Frame(PlainShape(0), DebrisControls()), targets, quad);
    targets.Swap();

    const int cell = fx::debris::kAtlasCell, w = fx::debris::kAtlasColumns * cell;
    const auto texels = testsupport::ReadTextureFloats(targets.Read().atlas.Texture(), w,
                                                       fx::debris::kAtlasRows * cell);
    const auto at = [&](int x, int y, int ch) { return texels[(static_cast<size_t>(y) * w + x) * 4 + ch]; };
    for (int ty : {2, 16, 29}) {
        for (int tx : {2, 16, 29}) {
            const float lx = (tx + 0.5f) / cell * 2.0f - 1.0f, ly = (ty + 0.5f) / cell * 2.0f - 1.0f;
            const float u = 0.3f + lx * 0.1f / kAspect, v = 0.6f + ly * 0.1f;
            EXPECT_NEAR(at(cell + tx, cell + ty, 0), u, 0.01f) << tx << ", " << ty;
            EXPECT_NEAR(at(cell + tx, cell + ty, 1), v, 0.01f) << tx << ", " << ty;
            EXPECT_NEAR(at(2 * cell + tx, cell + ty, 0), 0.5f, 0.003f) << "the next cell is kept";
        }
    }
}

} // namespace
} // namespace debristest
