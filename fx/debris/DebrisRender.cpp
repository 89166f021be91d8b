/*
 * Turns the simulated pieces into the frame's final picture with draws that must run in order. The
 * look pass writes records from the current state textures, the reach pass reads those records and
 * fills the tile targets, and the render reads both along with the atlas. The passes hand their
 * results on through the shared DebrisTargets. DebrisRender keeps its own programs, one per shape
 * variant, and its Ensure must have succeeded for the material's shape before Run.
 */
#include "fx/debris/DebrisRender.h"

#include "ffgl/ScopedBindings.h"
#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/DebrisPrograms.h"
#include "fx/shaders/DebrisRenderFS.h"
#include "fx/shaders/PassVertex.h"

namespace fx::debris {
namespace { } // namespace

// [SECTION] Look records

void DebrisLook::Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad)
{
    // Read gives the set that is current at this moment, so the layer swaps the sets before this
    // pass; otherwise the look would come from the previous state.
    const DebrisSet& current = targets.Read();
    const MaterialPreset& m = *frame.material;
    fx::pipeline::DrawPass(
        targets.Look(), mProgram, quad, [&](ffglex::FFGLShader& p, fx::pipeline::TextureUnits& units) {
            // One index picks the sampler name, the texture unit and the state texture, so the
            // names must keep the order of the state array.
            static constexpr const char* kSamplers[kStateTextureCount] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
            for (int s = 0; s < kStateTextureCount; ++s) units.Bind(p, kSamplers[s], s, current.state[s].Texture());
            p.Set("aspect", frame.aspect);
            p.Set("lastDt", frame.frameDt);
            p.Set("ptime", frame.clock);
            p.Set("mLife", m.mLife);
            p.Set("mStretch", m.mStretch);
            p.Set("mExpand", m.mExpand);
            p.Set("mTwinkle", m.mTwinkle);
            p.Set("mFlutA", m.mFlutA);
            p.Set("mFlutW", m.mFlutW);
            p.Set("mQuant", m.mQuant);
            p.Set("mShape", static_cast<int>(m.mShape));
        });
}

// [SECTION] Reach tiles

void DebrisReach::Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad)
{
    // The shade target is attached to the reach target as a further output, so this one draw fills
    // both.
    fx::pipeline::DrawPass(targets.Reach(), mProgram, quad,
                           [&](ffglex::FFGLShader& p, fx::pipeline::TextureUnits& units) {
                               units.Bind(p, "lookTex", 0, targets.Look().Texture());
                               p.Set("tileCount", static_cast<float>(kReachColumns), static_cast<float>(kReachRows));
                               p.Set("aspect", frame.aspect);
                           });
}

// [SECTION] Render

int ShapeVariant(int32_t shape) { return shape >= 0 && shape < kShapeVariants - 1 ? shape : kShapeVariants - 1; }

bool DebrisRender::IsReady(int32_t shape) const
{
    // Being ready for one shape says nothing about another, as variants are built one at a time.
    return mBackdrop.IsReady() && mTileVertices.IsReady() && mVariants[ShapeVariant(shape)].IsReady();
}

bool DebrisRender::Ensure(const std::string& backdropSource, const std::string& renderText, int32_t shape)
{
    if (!mBackdrop.IsReady() && !mBackdrop.Compile(fx::shaders::kPassVertexSource, backdropSource, "debris backdrop"))
        return false;
    // The tiles are placed by vertex number (ffgl/NumberedVertices.h).
    if (!mTileVertices.Initialise(6 * kReachColumns * kReachRows, "debris tiles")) return false;
    // Shape 3 gives variant 3, while -1, 8 and 12 all give 8, the last of the nine.
    const int variant = ShapeVariant(shape);
    ffglex::FFGLShader& program = mVariants[variant];
    // A variant already built is kept, so a changed renderText has no effect on it until Release.
    return program.IsReady() ||
        program.Compile(fx::shaders::kDebrisTileVS, fx::shaders::DebrisRenderVariant(renderText, variant),
                        "debris render");
}

void DebrisRender::Release()
{
    mBackdrop.FreeGLResources();
    // Goes through all nine, since earlier materials may have built other variants.
    for (ffglex::FFGLShader& program : mVariants) program.FreeGLResources();
    mTileVertices.Release();
}

void DebrisRender::Run(const DebrisFrame& frame, const DebrisTargets& targets, const ffglex::FullScreenQuad& quad)
{
    glViewport(frame.hostViewport[0], frame.hostViewport[1], frame.hostViewport[2], frame.hostViewport[3]);

    // The effect picture over the whole viewport: the output wherever no piece reaches.
    // (Drawn as one quad: on a software rasteriser, thousands of small tiles of a copy
    // cost more than the copy of the tiles the render pass draws again.)
    {
        ffglex::ScopedProgram use(mBackdrop.GetGLID());
        fx::pipeline::TextureUnits units;
        units.Bind(mBackdrop, "fxTex", 0, frame.capture);
        quad.Draw();
    }

    // The tiles with pieces, drawn again with them.
    const DebrisSet& current = targets.Read();
    const MaterialPreset& m = *frame.material;
    ffglex::FFGLShader& p = mVariants[ShapeVariant(m.mShape)];
    ffglex::ScopedProgram use(p.GetGLID());
    fx::pipeline::TextureUnits units;
    // The capture is sampled while drawing, so it must not be attached to the framebuffer bound
    // now.
    units.Bind(p, "fxTex", 0, frame.capture);
    units.Bind(p, "atlasTex", 1, current.atlas.Texture());
    units.Bind(p, "lookTex", 2, targets.Look().Texture());
    units.Bind(p, "reachTex", 3, targets.Reach().Texture());
    units.Bind(p, "shadeTex", 4, targets.Shade().Texture());
    units.Bind(p, "maskTex", 5, frame.maskField);
    p.Set("aspect", frame.aspect);
    p.Set("mAdditive", m.mAdditive);
    p.Set("mQuant", m.mQuant);
    mTileVertices.Draw();
}

} // namespace fx::debris
