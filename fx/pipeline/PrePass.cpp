/*
 * Works out a size from the frame and the settings, remakes the target only when that size
 * changes, draws the program into it and publishes the texture and its texel size in f.memory. The
 * string overload of Ensure has to compile the program before Run can draw. Without a target
 * f.memory.pre stays 0, and the state pass then leaves the pre texture unbound.
 */
#include "fx/pipeline/PrePass.h"

#include "fx/pipeline/MemorySize.h"
#include "fx/pipeline/PassDraw.h"

namespace fx::pipeline {
namespace {

// At least 720 rows on large outputs, never below the render size on small ones, within
// the pixel budget; or the fixed size.
void preSize(const FrameValues& f, const PreSettings& settings, int& width, int& height)
{
    float s = settings.scale;
    if (f.rawRenderHeight > 720) {
        // A 1920 x 1080 render at scale 0.5 would give 540 rows, so s becomes 720 / 1080 = 0.667
        // and the width about 1280.
        if (static_cast<float>(f.renderHeight) * s < 720.0f) s = 720.0f / static_cast<float>(f.renderHeight);
    } else if (static_cast<float>(f.renderHeight) * s < static_cast<float>(f.renderHeight)) {
        s = 1.0f;
    }
    width = ScaledSide(f.renderWidth, s);
    height = ScaledSide(f.renderHeight, s);
    LimitPixels(width, height, std::max(4096.0, settings.pixelBudget));
    // The fixed size replaces the result whole, so neither the 720 rows nor the pixel budget
    // applies to it.
    if (settings.fixedWidth > 0) {
        width = settings.fixedWidth;
        height = settings.fixedHeight;
    }
}

} // namespace

bool PrePass::Ensure(const std::string& vertexSource, const std::string& fragmentSource)
{
    return mProgram.Compile(vertexSource, fragmentSource, "pre-pass");
}

bool PrePass::Ensure(int width, int height, bool fixedSize)
{
    if (width == mWidth && height == mHeight && mTarget.Exists()) return true;
    mTarget.Release();
    const bool created = mTarget.Create(width, height, fixedSize ? GL_RGBA32F : GL_RGBA16F, "pre-pass");
    // A failed creation is stored as 0 x 0, so the next call with a real size misses the early
    // return and tries again.
    mWidth = created ? width : 0;
    mHeight = created ? height : 0;
    return created;
}

void PrePass::Run(FrameValues& f, const PreSettings& settings, ffglqs::Plugin& effect,
                  const ffglex::FullScreenQuad& quad)
{
    int width = 0, height = 0;
    preSize(f, settings, width, height);
    f.memory.pre = 0;
    if (!Ensure(width, height, settings.fixedWidth > 0)) return;

    // Draw with the effect's own uniforms and the analysis fields.
    const float texelX = 1.0f / static_cast<float>(mWidth), texelY = 1.0f / static_cast<float>(mHeight);
    DrawPass(mTarget, mProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        effect.SendDefaultUniforms(p);
        effect.SendParams(p);
        p.Set("resolution", static_cast<float>(f.renderWidth), static_cast<float>(f.renderHeight));
        units.Bind(p, "inputTexture", 0, f.currentInput);
        p.Set("maxUV", f.maxU, f.maxV);
        units.Bind(p, "maskField", 1, f.fields.mask);
        p.Set("fxPersonMatte", f.PersonMatteFlag());
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("beatClock", f.beatClock);
        p.Set("preTexel", texelX, texelY);
        if (f.fields.motion) units.Bind(p, "motionField", 3, f.fields.motion);
        units.Bind(p, "physField", 5, f.fields.physics);
    });
    f.restoreViewport();
    f.memory.pre = mTarget.Texture();
    f.memory.preTexel[0] = texelX;
    f.memory.preTexel[1] = texelY;
}

void PrePass::Release()
{
    mProgram.FreeGLResources();
    mTarget.Release();
    mWidth = mHeight = 0;
}

} // namespace fx::pipeline
