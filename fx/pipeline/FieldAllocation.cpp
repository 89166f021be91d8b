// The field-resolution targets (480 x fieldHeight, RGBA16F): made on the first frame and
// again whenever the output's aspect ratio changes the field height. Motion and physics
// start from zero and warm up again; the stored size changes only on full success.
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PassDraw.h"

namespace {

bool recreate(ffglex::RenderTarget& target, int width, int height)
{
    target.Release();
    return target.Create(width, height, GL_RGBA16F);
}

} // namespace

bool FXBase::EnsureFieldTargets(int width, int height)
{
    if (width == fieldTargetWidth && height == fieldTargetHeight && fieldWork.Exists() && fieldScratch.Exists())
        return true;

    if (!recreate(fieldWork, width, height) || !recreate(fieldScratch, width, height) ||
        !recreate(maskFieldPair[0], width, height) || !recreate(maskFieldPair[1], width, height))
        return false;
    maskFieldWarm = 2;

    if (motionAnalysis) {
        if (!recreate(motionPair[0], width, height) || !recreate(motionPair[1], width, height)) return false;
        fx::pipeline::ClearToZero(motionPair[0]);
        fx::pipeline::ClearToZero(motionPair[1]);
        motionWarm = 2;
    }

    for (int k = 0; k < 2; ++k) {
        if (!recreate(physPair[k], width, height) || !recreate(physVelPair[k], width, height)) return false;
        if (k == 0 && genericInertia && !recreate(inertiaTarget, width, height)) return false;
        fx::pipeline::ClearToZero(physPair[k]);
        fx::pipeline::ClearToZero(physVelPair[k]);
    }
    physWarm = 2;
    lastHostTime = -1.0;

    fieldTargetWidth = width;
    fieldTargetHeight = height;
    return true;
}
