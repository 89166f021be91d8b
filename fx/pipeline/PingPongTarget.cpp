/*
 * Creates, clears and releases the two targets together, so that they exist as a pair or not at
 * all.
 */
#include "fx/pipeline/PingPongTarget.h"

#include "fx/pipeline/PassDraw.h"

namespace fx::pipeline {

bool PingPongTarget::Create(int width, int height, GLenum format, const char* label)
{
    Release();
    RestartWarmUp();
    if (mTargets[0].Create(width, height, format, label) && mTargets[1].Create(width, height, format, label))
        return true;
    // The first target may have been made before the second failed.
    Release();
    return false;
}

void PingPongTarget::Release()
{
    mTargets[0].Release();
    mTargets[1].Release();
}

void PingPongTarget::Clear()
{
    ClearToZero(mTargets[0]);
    ClearToZero(mTargets[1]);
}

} // namespace fx::pipeline
