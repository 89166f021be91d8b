// Fixture for the debris passes driven one by one, as shader tests: the layer's targets
// and passes, analysis fields and an effect picture of the test's making, and helpers
// that put pieces into the state, step the simulation and render into a float target.
#pragma once

#include "GpuTest.h"
#include "PieceState.h"
#include "ffgl/FullScreenQuad.h"
#include "fx/debris/DebrisLayer.h"
#include "fx/shaders/DebrisPrograms.h"
#include "fx/shaders/DebrisRenderFS.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace debristest {

using fx::debris::DebrisControls;
using fx::debris::DebrisFrame;
using fx::debris::kMaterialPresets;
using fx::debris::MaterialPreset;
using testsupport::FloatImage;
using testsupport::Piece;

// The effect picture (capture) and the output are 128 x 64: aspect 2.
constexpr int kPictureW = 128;
constexpr int kPictureH = 64;
constexpr float kAspect = 2.0f;
// Analysis fields are sampled by texture coordinate; their size only sets the detail.
constexpr int kFieldW = 128;
constexpr int kFieldH = 64;
constexpr float kDt = 1.0f / 60.0f;

using Texel = std::array<float, 4>;
using FieldFn = std::function<Texel(float u, float v)>; // at texel centres, 0..1

// The seed of debris frame n, as the layer computes it: the frame number.
inline int SeedOf(int n) { return n; }

// The hash of the debris programs for fixed arguments, in single precision.
inline float H21(float x, float y)
{
    float px = x * 123.34f - std::floor(x * 123.34f);
    float py = y * 456.21f - std::floor(y * 456.21f);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    const float prod = px * py;
    return prod - std::floor(prod);
}

// The debris programs' random draws: an integer hash of a step (frame number or clock
// step), a piece and a stream, exactly as the shaders compute it.
inline std::uint32_t MixBits(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
inline std::uint32_t DrawKey(int step, int piece)
{
    return MixBits(MixBits(static_cast<std::uint32_t>(step)) + static_cast<std::uint32_t>(piece));
}
inline float Draw(std::uint32_t key, int stream)
{
    return static_cast<float>(MixBits(key + static_cast<std::uint32_t>(stream)) >> 8) * (1.0f / 16777216.0f);
}
constexpr int kDrawSpawn = 0, kDrawTurbulence = 1, kDrawDrip = 3, kDrawBirth = 4, kDrawCandidate = 8, kDrawFlicker = 56;

// A preset to draw one shape with: no flutter, stretch, growth or twinkle.
inline MaterialPreset PlainShape(int shape)
{
    MaterialPreset m = kMaterialPresets[0];
    m.mShape = shape;
    m.mFlutA = m.mFlutW = m.mStretch = m.mExpand = m.mTwinkle = m.mAdditive = m.mQuant = 0.0f;
    m.mLife = 1.0f;
    return m;
}

class DebrisPasses : public shadertest::GpuTest {
public:
    // Mask field: r sharp mask, g soft mask, b wide mask (0.5 on the outline).
    void SetMask(const FieldFn& fn) { mask = FieldTexture(fn); }
    // Body physics field: rg body velocity (the simulation scales it by 1.6).
    void SetPhys(const FieldFn& fn) { phys = FieldTexture(fn); }
    // Motion field: r recent motion.
    void SetMotion(const FieldFn& fn) { motion = FieldTexture(fn); }
    // The effect picture, premultiplied, as the main pass leaves it in the capture target.
    void SetPicture(const FieldFn& fn);

protected:
    void SetUp() override
    {
        shadertest::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(quad.Initialise());
        ASSERT_TRUE(targets.Ensure());
        const fx::debris::DebrisSources sources = fx::debris::DebrisSources::Standard();
        ASSERT_TRUE(simulation.Ensure(sources.simulation));
        ASSERT_TRUE(atlas.Ensure(sources.atlas));
        ASSERT_TRUE(look.Ensure(sources.look));
        ASSERT_TRUE(reach.Ensure(sources.reach));
        // Nothing: no body, no motion, an empty picture.
        SetMask([](float, float) { return Texel{0, 0, 0, 0}; });
        SetPhys([](float, float) { return Texel{0, 0, 0, 0}; });
        SetMotion([](float, float) { return Texel{0, 0, 0, 0}; });
        SetPicture([](float, float) { return Texel{0, 0, 0, 0}; });
        mReady = true;
    }

    void TearDown() override
    {
        if (mReady) {
            simulation.Release();
            atlas.Release();
            look.Release();
            reach.Release();
            render.Release();
            targets.Release();
            quad.Release();
            output.Release();
        }
        shadertest::GpuTest::TearDown();
    }

    GLuint FieldTexture(const FieldFn& fn)
    {
        std::vector<float> texels(static_cast<size_t>(kFieldW) * kFieldH * 4);
        for (int y = 0; y < kFieldH; ++y)
            for (int x = 0; x < kFieldW; ++x) {
                const Texel t = fn((x + 0.5f) / kFieldW, (y + 0.5f) / kFieldH);
                for (int c = 0; c < 4; ++c) texels[(static_cast<size_t>(y) * kFieldW + x) * 4 + c] = t[c];
            }
        return eval.makeFloatTexture(kFieldW, kFieldH, texels);
    }

    void SetPictureBytes(const FieldFn& fn)
    {
        std::vector<std::uint8_t> bytes(static_cast<size_t>(kPictureW) * kPictureH * 4);
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x) {
                const Texel t = fn((x + 0.5f) / kPictureW, (y + 0.5f) / kPictureH);
                for (int c = 0; c < 4; ++c)
                    bytes[(static_cast<size_t>(y) * kPictureW + x) * 4 + c] = static_cast<std::uint8_t>(
                        std::lround(std::clamp(t[c], 0.0f, 1.0f) * 255.0f));
            }
        picture = eval.makeRgba8Texture(kPictureW, kPictureH, bytes.data());
    }

    // Fills every atlas cell (both atlases) with one premultiplied colour.
    void FillAtlas(const Texel& colour)
    {
        const int w = fx::debris::kAtlasColumns * fx::debris::kAtlasCell;
        const int h = fx::debris::kAtlasRows * fx::debris::kAtlasCell;
        std::vector<std::uint8_t> bytes(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(std::lround(colour[i % 4] * 255.0f));
        for (int k = 0; k < 2; ++k) {
            glBindTexture(GL_TEXTURE_2D, targets.Read().atlas.Texture());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            targets.Swap();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // A debris frame over the fields above, as the layer would hand it to its passes.
    DebrisFrame Frame(const MaterialPreset& material, DebrisControls controls, int frameNumber = 1, float clock = 0.0f)
    {
        DebrisFrame f;
        f.maskField = mask;
        f.physField = phys;
        f.motionField = motion;
        f.frameDt = kDt;
        f.controls = controls;
        f.hostViewport[2] = kPictureW;
        f.hostViewport[3] = kPictureH;
        f.capture = picture;
        f.aspect = kAspect;
        f.clock = clock;
        f.seed = SeedOf(frameNumber);
        mMaterial = material;
        f.material = &mMaterial;
        return f;
    }

    // One simulation step with the atlas capture, as in a debris frame.
    void Step(const DebrisFrame& f)
    {
        simulation.Run(f, targets, quad);
        atlas.Run(f, targets, quad);
        targets.Swap();
    }

    // The final picture of the current state over the effect picture.
    FloatImage Render(const DebrisFrame& f)
    {
        if (!output.Exists()) {
            EXPECT_TRUE(output.Create(kPictureW, kPictureH, GL_RGBA32F));
        }
        const fx::debris::DebrisSources sources = fx::debris::DebrisSources::Standard();
        EXPECT_TRUE(render.Ensure(sources.backdrop, sources.render, f.material->mShape));
        look.Run(f, targets, quad);
        reach.Run(f, targets, quad);
        glBindFramebuffer(GL_FRAMEBUFFER, output.Framebuffer());
        render.Run(f, targets, quad);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        FloatImage image;
        image.width = kPictureW;
        image.height = kPictureH;
        image.data = testsupport::ReadTextureFloats(output.Texture(), kPictureW, kPictureH);
        return image;
    }

    std::vector<Piece> Pieces() { return testsupport::ReadPieces(targets); }
    void SetPieces(const std::vector<Piece>& pieces) { testsupport::WritePieces(targets, pieces); }

    // The pixel at P-space point (x, y) (height 1, width kAspect).
    static const float* PixelAt(const FloatImage& image, float x, float y)
    {
        const int px = std::clamp(static_cast<int>(x / kAspect * kPictureW), 0, kPictureW - 1);
        const int py = std::clamp(static_cast<int>(y * kPictureH), 0, kPictureH - 1);
        return image.at(px, py);
    }

    ffglex::FullScreenQuad quad;
    fx::debris::DebrisTargets targets;
    fx::debris::DebrisSimulation simulation;
    fx::debris::DebrisAtlas atlas;
    fx::debris::DebrisLook look;
    fx::debris::DebrisReach reach;
    fx::debris::DebrisRender render;
    ffglex::RenderTarget output;
    GLuint mask = 0, phys = 0, motion = 0, picture = 0;

private:
    MaterialPreset mMaterial = kMaterialPresets[0];
    bool mReady = false;
};

inline void DebrisPasses::SetPicture(const FieldFn& fn) { SetPictureBytes(fn); }

// A live piece at rest at (x, y) with the given size, otherwise neutral.
inline Piece LivePiece(float x, float y, float size = 0.02f)
{
    Piece p;
    p.posX = x;
    p.posY = y;
    p.life = 0.8f;
    p.size = size;
    p.lifeS = 1.0f;
    return p;
}

} // namespace debristest
