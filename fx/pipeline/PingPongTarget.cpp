/*
 * Handles both targets together and leaves mIndex alone, so which of the two is read first after a
 * new Create depends on the swaps made before it.
 */
#include "fx/pipeline/PingPongTarget.h"

namespace fx::pipeline {

bool PingPongTarget::Create(int width, int height, GLenum format, const char* label)
{
    Release();
    RestartWarmUp();
    if (mTargets[0].Create(width, height, format, label) && mTargets[1].Create(width, height, format, label))
        return true;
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
    mTargets[0].Clear();
    mTargets[1].Clear();
}

} // namespace fx::pipeline
