/*
 * Compiles the copy program on demand, borrows a pooled target and draws that target's texture
 * over the host's viewport.
 */
#include "fx/pipeline/OutputCopy.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/CopyFS.h"
#include "fx/shaders/PassVertex.h"

namespace fx::pipeline {

bool OutputCopy::Ensure(int width, int height)
{
    // A failed compile is remembered, so it is not tried again on every call; Release lifts that.
    if (!mProgram.IsReady() && !mProgramFailed &&
        !mProgram.Compile(shaders::kPassVertexSource, shaders::kCopyFS, "output copy"))
        mProgramFailed = true;
    return mProgram.IsReady() && AcquireSharedTarget(mScaled, width, height);
}

void OutputCopy::Run(const FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    // No framebuffer is bound here: the quad goes to whichever one is current, so only the
    // viewport needs setting.
    f.restoreViewport();
    ffglex::ScopedProgram use(mProgram.GetGLID());
    TextureUnits units;
    units.Bind(mProgram, "src", 0, mScaled->target.Texture());
    quad.Draw();
}

void OutputCopy::Release()
{
    mProgram.FreeGLResources();
    ReleaseSharedTarget(mScaled);
    mProgramFailed = false;
}

} // namespace fx::pipeline
