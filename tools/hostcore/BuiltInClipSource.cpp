/*
 * Draws an unending run of clip frames from a counter, at the size last given to SetOutputSize.
 */
#include "BuiltInClipSource.h"

#include <cmath>

namespace render {

BuiltInClipSource::BuiltInClipSource(double fps, double startSeconds)
    : mFps(fps), mFirst(static_cast<int>(std::lround(startSeconds * fps)))
{
    mClip.fps = static_cast<float>(fps);
}

void BuiltInClipSource::SetOutputSize(Size size)
{
    mClip.width = size.width;
    mClip.height = size.height;
}

bool BuiltInClipSource::Next(SourceFrame& frame)
{
    const int index = mFirst + mDone;
    frame.picture.width = mClip.width;
    frame.picture.height = mClip.height;
    frame.picture.rgba = mClip.Frame(index);
    frame.seconds = index / mFps;
    const Rational timeBase = TimeBase();
    // `seconds` includes the start offset but pts counts from zero: at 30 fps from 2 s, the first
    // frame has seconds 2 and pts 0.
    frame.pts = std::llround(mDone / mFps * timeBase.den / timeBase.num);
    ++mDone;
    return true;
}

} // namespace render
