#include "fx/pipeline/BodyPhysicsPass.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/InertiaFS.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PhysFS.h"

#include <algorithm>

namespace fx::pipeline {

bool BodyPhysicsPass::Ensure(bool withInertia)
{
    mWithInertia = withInertia;
    return mPhysProgram.Compile(shaders::kPassVertexSource, shaders::kPhysFS, "physics stage") &&
        (!withInertia || mInertiaProgram.Compile(shaders::kPassVertexSource, shaders::kInertiaFS, "inertia low-pass"));
}

bool BodyPhysicsPass::Ensure(int width, int height)
{
    if (mPhys.Exists() && mVelocity.Exists() && mPhys.Width() == width && mPhys.Height() == height &&
        (!mWithInertia || mInertia.Exists()))
        return true;
    mInertia.Release();
    if (!mPhys.Create(width, height, GL_RGBA16F, "physics field") ||
        !mVelocity.Create(width, height, GL_RGBA16F, "spring velocity") ||
        (mWithInertia && !mInertia.Create(width, height, GL_RGBA16F, "inertia field")))
        return false;
    mPhys.Clear();
    mVelocity.Clear();
    return true;
}

void BodyPhysicsPass::DrawStage(ffglex::RenderTarget& target, float stage, const FrameValues& f,
                                const ffglex::FullScreenQuad& quad)
{
    DrawPass(target, mPhysProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "fieldTex", 0, f.fields.mask);
        units.Bind(p, "physTex", 1, mPhys.Read().Texture());
        units.Bind(p, "physVTex", 2, mVelocity.Read().Texture());
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("dt", f.frameDt);
        p.Set("warm", mPhys.WarmFlag());
        p.Set("inertia", f.params.inertia);
        p.Set("stage", stage);
    });
}

void BodyPhysicsPass::Run(FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    DrawStage(mVelocity.Write(), 0.0f, f, quad);
    DrawStage(mPhys.Write(), 1.0f, f, quad);
    mPhys.Swap();
    mVelocity.Swap();
    mPhys.CountDown();
    f.fields.physics = mPhys.Read().Texture();

    // Big outputs: the 9-tap low-pass of the displacement once here, not per output pixel.
    if (f.bigOutput && f.params.inertia > 0.0f && mInertia.Exists()) {
        const float aspYX = static_cast<float>(f.savedHeight()) / static_cast<float>(std::max(f.savedWidth(), 1));
        DrawPass(mInertia, mInertiaProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            units.Bind(p, "physTex", 0, mPhys.Read().Texture());
            p.Set("aspYX", aspYX);
        });
    }
    // The main pass takes the low-passed field whenever it exists on a big output.
    f.fields.inertia = f.bigOutput && mInertia.Exists() ? mInertia.Texture() : 0;
}

void BodyPhysicsPass::Release()
{
    mPhysProgram.FreeGLResources();
    mInertiaProgram.FreeGLResources();
    mPhys.Release();
    mVelocity.Release();
    mInertia.Release();
}

} // namespace fx::pipeline
