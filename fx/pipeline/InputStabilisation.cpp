#include "fx/pipeline/InputStabilisation.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/InputStabFS.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/RevealFS.h"

#include <algorithm>

namespace fx::pipeline {

bool InputStabilisation::Ensure()
{
    if (!mStabProgram.Compile(shaders::kPassVertexSource, shaders::kInputStabFS, "input stabilisation")) return false;
    // Optional: without it every size takes the filtered taps.
    std::string texelForTexel = shaders::kInputStabFS;
    const std::string off = "#define FX_TEXEL_FOR_TEXEL 0", on = "#define FX_TEXEL_FOR_TEXEL 1";
    texelForTexel.replace(texelForTexel.find(off), off.size(), on);
    mStabFetchProgram.Compile(shaders::kPassVertexSource, texelForTexel, "input stabilisation");
    return true;
}

bool InputStabilisation::Ensure(int width, int height)
{
    if (width == mWidth && height == mHeight && mStableInput.Exists()) return true;
    // The reveal history compares stabilised copies: it starts again with them. The new
    // size is kept even on failure, so each following frame tries again.
    const bool created = mStableInput.Create(width, height, GL_RGBA8, "stabilised input");
    mReveal.Release();
    mReveal.RestartWarmUp();
    mWidth = width;
    mHeight = height;
    return created;
}

void InputStabilisation::Run(FrameValues& f, bool motionReveal, const ffglex::FullScreenQuad& quad)
{
    const bool personScope = f.params.scope >= 0.5f;
    const bool revealWanted = motionReveal && f.params.motionMode > 0.5f && f.params.motion > 0.001f;

    // 1-2. Off: the passes read the host's picture.
    if (!((personScope && f.params.edgeSmooth > 0.001f) || revealWanted)) {
        mActive = false;
        mRevealActive = false;
        f.fields.reveal = NewestReveal();
        return;
    }

    // 3. Restarts warm up again.
    if (!mActive) mStableInput.RestartWarmUp();
    if (!mActive || (revealWanted && !mRevealActive)) mReveal.RestartWarmUp();
    mActive = true;
    mRevealActive = revealWanted;

    // 4-5. The input's allocated size, never above the render size when scaled down.
    int width = std::max(1, f.allocatedWidth);
    int height = std::max(1, f.allocatedHeight);
    if (f.renderScale < 0.999f) {
        width = std::min(width, f.renderWidth);
        height = std::min(height, f.renderHeight);
    }
    if (Ensure(width, height)) {
        // 6. The reveal history needs its program and its pair.
        const bool revealRuns = revealWanted && EnsureReveal();
        // 7. Input stabilisation; 8. reveal history.
        Stabilise(f, quad);
        f.currentInput = mStableInput.Read().Texture();
        if (revealRuns) UpdateReveal(f, quad);
        f.restoreViewport();
    }
    f.fields.reveal = NewestReveal();
}

bool InputStabilisation::EnsureReveal()
{
    if (!mRevealProgram.IsReady() && !mRevealProgramFailed &&
        !mRevealProgram.Compile(shaders::kPassVertexSource, shaders::kRevealFS, "reveal history"))
        mRevealProgramFailed = true;
    if (!mRevealProgram.IsReady()) return false;
    // A new history starts empty, as every target does.
    if (!mReveal.Exists()) mReveal.Create(mWidth, mHeight, GL_RGBA8, "reveal history");
    return mReveal.Exists();
}

void InputStabilisation::Stabilise(const FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    // The input's allocated size is the stabilisation's own unless the render is scaled.
    const bool texelForTexel = mStabFetchProgram.IsReady() && f.allocatedWidth == mWidth &&
        f.allocatedHeight == mHeight;
    ffglex::FFGLShader& program = texelForTexel ? mStabFetchProgram : mStabProgram;
    DrawPass(mStableInput.Write(), program, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "inputTexture", 0, f.hostInput);
        units.Bind(p, "prevTex", 1, mStableInput.Read().Texture());
        p.Set("amin", f.amin);
        p.Set("warm", mStableInput.WarmFlag());
    });
    mStableInput.Swap();
    mStableInput.CountDown();
}

// Changed pixels of the last two stabilised frames, fading.
void InputStabilisation::UpdateReveal(const FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    const float decay = TrailDecay(f.params.revealDecay, f.frameDt);
    const float warm = mReveal.IsWarm() && mStableInput.IsWarm() ? 1.0f : 0.0f;
    DrawPass(mReveal.Write(), mRevealProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "curTex", 0, mStableInput.Read().Texture());
        units.Bind(p, "prevTex", 1, mStableInput.Previous().Texture());
        units.Bind(p, "histTex", 2, mReveal.Read().Texture());
        p.Set("texel", 1.0f / static_cast<float>(mWidth), 1.0f / static_cast<float>(mHeight));
        p.Set("thr", 0.14f - 0.11f * f.params.revealSens);
        p.Set("decay", decay);
        p.Set("warm", warm);
    });
    mReveal.Swap();
    mReveal.CountDown();
}

void InputStabilisation::Release()
{
    mStabProgram.FreeGLResources();
    mStabFetchProgram.FreeGLResources();
    mRevealProgram.FreeGLResources();
    mStableInput.Release();
    mReveal.Release();
    mWidth = mHeight = 0;
    mActive = mRevealActive = false;
    mRevealProgramFailed = false;
}

} // namespace fx::pipeline
