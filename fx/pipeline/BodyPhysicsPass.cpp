#include "fx/pipeline/BodyPhysicsPass.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/FlowSignalFS.h"
#include "fx/shaders/InertiaFS.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PhysFS.h"

#include <algorithm>

namespace fx::pipeline {

bool BodyPhysicsPass::Ensure(bool withInertia)
{
    mWithInertia = withInertia;
    // The probe is optional: a frame without it takes the inertia taps as always.
    mTilesReady = withInertia && mProbe.Ensure() && mTiles.Ensure();
    return mSignalProgram.Compile(shaders::kPassVertexSource, shaders::kFlowSignalFS, "flow signal") &&
        mPhysProgram.Compile(shaders::kPassVertexSource, shaders::kPhysFS, "body physics") &&
        (!withInertia || mInertiaProgram.Compile(shaders::kPassVertexSource, shaders::kInertiaFS, "inertia low-pass"));
}

bool BodyPhysicsPass::Ensure(int width, int height)
{
    if (mWithInertia) mProbe.Ensure(width, height);
    if (mTilesReady) mTiles.Ensure(width, height);
    if (mPhys.Exists() && mVelocity.Exists() && mSignal.Exists() && mNeighbours.Exists() && mPhys.Width() == width &&
        mPhys.Height() == height && (!mWithInertia || (mInertia.Exists() && mDisplacement.Exists())))
        return true;
    mSignal.Release();
    mNeighbours.Release();
    mInertia.Release();
    mDisplacement.Release();
    // The two pairs are made and swapped together, so texture i of one goes with texture
    // i of the other: each physics framebuffer also writes its spring texture, and both
    // write the one displacement copy.
    if (!mPhys.Create(width, height, GL_RGBA32F, "physics field") ||
        !mVelocity.Create(width, height, GL_RGBA32F, "spring velocity") ||
        (mWithInertia && !mDisplacement.Create(width, height, GL_RG32F, "spring displacement")) ||
        !AttachMoreOutputs(mPhys.Read(), {mVelocity.Read().Texture(), mDisplacement.Texture()}) ||
        !AttachMoreOutputs(mPhys.Write(), {mVelocity.Write().Texture(), mDisplacement.Texture()}) ||
        !mSignal.Create(width, height, GL_RGBA32F, "flow signal") ||
        !mNeighbours.Create(width, height, GL_RGBA32F, "physics neighbours") ||
        !AttachMoreOutputs(mSignal, {mNeighbours.Texture()}) ||
        (mWithInertia && !mInertia.Create(width, height, GL_RGBA32F, "inertia field"))) {
        mPhys.Release();
        mVelocity.Release();
        mDisplacement.Release();
        mSignal.Release();
        mNeighbours.Release();
        return false;
    }
    return true; // every new target starts transparent black: no motion, no spring
}

void BodyPhysicsPass::Run(FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    // The flow signal of this frame's mask field against the last step's (and the copy
    // the neighbour taps read), then one step with both outputs: the physics field and
    // the spring state.
    DrawPass(mSignal, mSignalProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "fieldTex", 0, f.fields.mask);
        units.Bind(p, "physVTex", 1, mVelocity.Read().Texture());
        units.Bind(p, "physTex", 2, mPhys.Read().Texture());
        p.Set("stepRows", f.fieldTexelY / f.fieldRowHeight);
    });
    DrawPass(mPhys.Write(), mPhysProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "fieldTex", 0, f.fields.mask);
        units.Bind(p, "physTex", 1, mPhys.Read().Texture());
        units.Bind(p, "physVTex", 2, mVelocity.Read().Texture());
        units.Bind(p, "signalTex", 3, mSignal.Texture());
        units.Bind(p, "neighbourTex", 4, mNeighbours.Texture());
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("dt", f.frameDt);
        p.Set("warm", mPhys.WarmFlag());
        p.Set("inertia", f.params.inertia);
    });
    mPhys.Swap();
    mVelocity.Swap();
    mPhys.CountDown();
    f.fields.physics = mPhys.Read().Texture();
    f.fields.displacement = mDisplacement.Exists() ? mDisplacement.Texture() : 0;
    f.fields.inertiaMoves = mProbe.Run(f.fields.displacement, quad);
    mLastProbe = f.fields.inertiaMoves;
    mLastTiles = 0;
    if (mTilesReady && !mTilesFailed && f.fields.inertiaMoves) {
        // The taps' reach across follows the drawn picture's shape.
        const auto heightOverWidth = [](int width, int height) {
            return static_cast<float>(std::max(height, 1)) / static_cast<float>(std::max(width, 1));
        };
        const float aspectYX = std::max(heightOverWidth(f.renderWidth, f.renderHeight),
                                        heightOverWidth(f.savedWidth(), f.savedHeight()));
        f.fields.inertiaTiles = mTiles.Run(f.fields.displacement, f.fields.inertiaMoves, aspectYX, quad);
        mLastTiles = f.fields.inertiaTiles;
    }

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
    mLastLowPass = f.fields.inertia;
}

void BodyPhysicsPass::Release()
{
    mSignalProgram.FreeGLResources();
    mPhysProgram.FreeGLResources();
    mInertiaProgram.FreeGLResources();
    mProbe.Release();
    mTiles.Release();
    mTilesReady = false;
    mSignal.Release();
    mNeighbours.Release();
    mDisplacement.Release();
    mPhys.Release();
    mVelocity.Release();
    mInertia.Release();
}

} // namespace fx::pipeline
