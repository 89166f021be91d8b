// The debris render known right, not only plausible: for each of the nine shapes (with
// its material's own constants), five pieces, one behind the picture where it is clear,
// one behind it beside the body (over the opaque backdrop), one behind the body, one in
// front of it and low enough to cast a floor shadow, one in front and turned away from
// the camera, are drawn by the GPU, and a handful of
// pixels on and around each piece, and in the shadow strip, are checked against the
// render evaluated on the CPU from the formulas (DebrisRenderModel.h), colour and alpha
// within 2/255.
#include "DebrisRenderModel.h"

#include <string>

namespace debristest {
namespace {

constexpr int kBack = 5, kBeside = 12, kHidden = 45, kFront = 30, kTurned = 60; // piece indices: different atlas cells
constexpr float kTolerance = 2.0f / 255.0f;

// The effect picture: an opaque colour ramp left of u = 0.5, clear right of it; the body
// (the mask) is the part left of u = 0.25, the rest of the opaque part its backdrop.
Texel PictureAt(float u, float v) { return u < 0.5f ? Texel{0.2f + u, 0.6f - 0.4f * v, 0.35f, 1.0f} : Texel{}; }
Texel MaskAt(float u, float) { return {u < 0.25f ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f}; }

// Atlas cell colours: a ramp across each cell, a tint of its own per cell, alpha 0.9.
Texel AtlasAt(int x, int y)
{
    const int cell = (y / fx::debris::kAtlasCell) * fx::debris::kAtlasColumns + x / fx::debris::kAtlasCell;
    const float fx = (x % fx::debris::kAtlasCell + 0.5f) / fx::debris::kAtlasCell;
    const float fy = (y % fx::debris::kAtlasCell + 0.5f) / fx::debris::kAtlasCell;
    const float a = 0.9f;
    return {(0.2f + 0.6f * fx) * a, (0.3f + 0.5f * fy) * a, (0.5f + 0.3f * std::sin(static_cast<float>(cell))) * a, a};
}

class DebrisRenderFormulas : public DebrisPasses {
protected:
    // Both atlases hold AtlasAt; returns the same cells as the CPU sees them (8-bit).
    CpuField WriteAtlas()
    {
        const int w = fx::debris::kAtlasColumns * fx::debris::kAtlasCell;
        const int h = fx::debris::kAtlasRows * fx::debris::kAtlasCell;
        CpuField field;
        field.w = w;
        field.h = h;
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Texel t = AtlasAt(x, y);
                for (float& v : t) {
                    const long b = std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
                    bytes.push_back(static_cast<std::uint8_t>(b));
                    v = static_cast<float>(b) / 255.0f;
                }
                field.texels.push_back(t);
            }
        for (int k = 0; k < 2; ++k) {
            glBindTexture(GL_TEXTURE_2D, targets.Read().atlas.Texture());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            targets.Swap();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return field;
    }
    CpuField Picture()
    {
        CpuField field;
        field.w = kPictureW;
        field.h = kPictureH;
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x) {
                Texel t = PictureAt((x + 0.5f) / kPictureW, (y + 0.5f) / kPictureH);
                for (float& v : t) v = std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
                field.texels.push_back(t);
            }
        return field;
    }
    // MaskAt as the mask field holds it (32-bit floats).
    static CpuField Mask()
    {
        CpuField field;
        field.w = kFieldW;
        field.h = kFieldH;
        for (int y = 0; y < kFieldH; ++y)
            for (int x = 0; x < kFieldW; ++x)
                field.texels.push_back(MaskAt((x + 0.5f) / kFieldW, (y + 0.5f) / kFieldH));
        return field;
    }
};

// A clock at which every piece of Digital shows (none flickered off).
float ClockShowingAll()
{
    for (int k = 200; k < 2000; ++k)
        if (Draw(DrawKey(k, kBack), kDrawFlicker) >= 0.18f && Draw(DrawKey(k, kFront), kDrawFlicker) >= 0.18f &&
            Draw(DrawKey(k, kTurned), kDrawFlicker) >= 0.18f)
            return (static_cast<float>(k) + 0.5f) / 15.0f;
    return 0.0f;
}

TEST_F(DebrisRenderFormulas, EveryShapeFollowsTheRenderFormulas)
{
    SetPicture(PictureAt);
    SetMask(MaskAt);
    const CpuField pictureField = Picture();
    const CpuField maskField = Mask();
    const CpuField atlasField = WriteAtlas();
    // Rows of kMaterialPresets whose shapes are 0 to 8.
    const int rows[9] = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    for (int row : rows) {
        const MaterialPreset& m = kMaterialPresets[row];
        std::vector<Piece> pieces(fx::debris::kPieceCount);
        // Behind the picture over its clear half: moving, turned, tilted, past the middle of its life.
        Piece& b = pieces[kBack];
        b = LivePiece(0.72f, 0.55f, 0.16f);
        b.velX = 0.4f;
        b.velY = -0.3f;
        b.life = 0.6f;
        b.ang = 2.2f; // turned so that a glossy piece mirrors the key light at the camera
        b.tilt = 0.44f;
        b.sd = 23.7f;
        b.z = 0.4f;
        // Behind the picture beside the body: over the backdrop, so in sight.
        Piece& s = pieces[kBeside];
        s = LivePiece(0.4f, 0.62f, 0.1f);
        s.life = 0.8f;
        s.ang = 0.9f;
        s.sd = 3.3f;
        s.z = 0.3f;
        // Behind the body: out of sight.
        Piece& h = pieces[kHidden];
        h = LivePiece(0.1f, 0.35f, 0.08f);
        h.life = 0.8f;
        h.sd = 9.4f;
        h.z = 0.3f;
        // In front of the picture over its opaque half, low over the floor, nearly gone.
        Piece& f = pieces[kFront];
        f = LivePiece(0.3f, 0.14f, 0.14f);
        f.velX = -0.2f;
        f.life = 0.35f;
        f.ang = -0.4f;
        f.tilt = 2.6f; // its back faces the camera
        f.sd = 61.2f;
        f.z = -0.3f;
        // In front, in full life, showing its back to the camera.
        Piece& k = pieces[kTurned];
        k = LivePiece(0.12f, 0.72f, 0.12f);
        k.life = 0.9f;
        k.tilt = 2.8f;
        k.sd = 5.1f;
        k.z = -0.08f;
        SetPieces(pieces);

        DebrisFrame frame = Frame(m, DebrisControls(), 1, m.mShape == 8 ? ClockShowingAll() : 7.3f);
        const FloatImage image = Render(frame);
        RenderInputs in;
        in.picture = &pictureField;
        in.mask = &maskField;
        in.atlas = &atlasField;
        in.m = m;
        in.ptime = frame.clock;
        in.lastDt = frame.frameDt;
        const DebrisRenderModel model(in);

        // Pixels on a grid of 5 x 5 offsets (in units of the drawn radius) around each
        // piece's centre on screen, and two in the floor-shadow strip under the front piece.
        std::vector<std::pair<int, int>> pixels;
        for (const Piece* p : {&b, &s, &h, &f, &k}) {
            const float persp = 2.0f / std::max(2.0f + p->z, 0.35f);
            const float cx = kAspect * 0.5f + (p->posX * kAspect - kAspect * 0.5f) * persp;
            const float cy = 0.5f + (p->posY - 0.5f) * persp;
            const float r = p->size * persp;
            const float age = (1.0f - p->life) * m.mLife; // a leaf sways sideways
            const float sway = m.mFlutA / std::max(m.mFlutW, 0.001f) * std::sin(m.mFlutW * age + p->sd) * persp;
            for (float ox : {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f})
                for (float oy : {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f})
                    pixels.emplace_back(static_cast<int>((cx + sway + (ox + 0.1f) * r) / kAspect * kPictureW),
                                        static_cast<int>((cy + (oy + 0.1f) * r) * kPictureH));
            if (p == &f) {
                pixels.emplace_back(static_cast<int>(cx / kAspect * kPictureW), 1);
                pixels.emplace_back(static_cast<int>((cx + r) / kAspect * kPictureW), 3);
            }
        }
        int checked = 0, covered = 0;
        for (auto [x, y] : pixels) {
            x = std::clamp(x, 0, kPictureW - 1);
            y = std::clamp(y, 0, kPictureH - 1);
            bool ambiguous = false;
            const Texel want = model.Pixel(pieces, {(x + 0.5f) / kPictureW, (y + 0.5f) / kPictureH}, ambiguous);
            if (ambiguous) continue;
            ++checked;
            const float* got = image.at(x, y);
            const Texel backdrop = pictureField.Sample((x + 0.5f) / kPictureW, (y + 0.5f) / kPictureH);
            bool differs = false;
            for (int c = 0; c < 4; ++c) differs |= std::fabs(want[c] - backdrop[c]) > 0.02f;
            covered += differs;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], want[c], kTolerance)
                    << "shape " << m.mShape << " (row " << row << "), pixel (" << x << ", " << y << ") channel " << c;
        }
        EXPECT_GE(checked, 70) << "shape " << m.mShape;
        EXPECT_GE(covered, 6) << "shape " << m.mShape << ": the pixels must show the pieces";
    }
}

} // namespace
} // namespace debristest
