// The built-in clip as a frame source: a keyed figure walking on a transparent
// background, made procedurally, so the tool needs no files.
#pragma once

#include "FrameSource.h"
#include "SyntheticClip.h"

namespace render {

class BuiltInClipSource : public FrameSource {
public:
    BuiltInClipSource(double fps, double startSeconds);

    std::string Name() const override { return "the built-in clip"; }
    Size NativeSize() const override { return {640, 360}; }
    void SetOutputSize(Size size) override;
    bool Next(SourceFrame& frame) override;
    bool Endless() const override { return true; }
    int ExpectedFrames() const override { return 0; }
    Rational TimeBase() const override { return TimeBaseForRate(mFps); }
    double FrameRate() const override { return mFps; }

private:
    testsupport::SyntheticClip mClip;
    double mFps;
    int mFirst; // clip frame of --start
    int mDone = 0;
};

} // namespace render
