// Frames of a video or image file, a numbered image sequence or a still, read through
// FFmpeg. Pictures are fitted into the output size keeping their shape (transparent
// borders where the shapes differ), turned into premultiplied RGBA as hosts hand it over,
// and time-stamped from the file so that the effect's animation follows the clip.
#pragma once

#include "FFmpegHandles.h"
#include "FrameSource.h"

#include <deque>

namespace render {

class MediaSource : public FrameSource {
public:
    // Opens the file and reads its first frames. Throws a failure that says what is wrong.
    // `device`: FFmpeg's input device format (v4l2 for a camera); null for files.
    MediaSource(const std::string& path, double fps, double startSeconds, const AVInputFormat* device = nullptr);
    ~MediaSource() override;

    std::string Name() const override { return "\"" + mPath + "\""; }
    Size NativeSize() const override;
    void SetOutputSize(Size size) override { mOutput = size; }
    bool Next(SourceFrame& frame) override;
    bool Endless() const override { return mStill; }
    int ExpectedFrames() const override;
    Rational TimeBase() const override;
    double FrameRate() const override;

private:
    void openInput(double fps, const AVInputFormat* device);
    void openDecoder();
    void seekTo(double seconds);
    bool decode(AVFrame* frame); // the next decoded frame; false at the end
    void stamp(AVFrame* frame);  // sets pts: the best-effort time stamp, or one frame on
    bool nextAfterStart(FrameHandle& frame);
    double secondsOf(const AVFrame* frame) const;
    void convert(const AVFrame* frame, Picture& picture);

    std::string mPath;
    double mFps;
    double mStart;
    InputHandle mInput;
    CodecHandle mCodec;
    PacketHandle mPacket;
    SwsContext* mScaler = nullptr;
    int mStream = -1;
    bool mFlushed = false;
    bool mStill = false;
    std::deque<FrameHandle> mLookahead;
    Size mOutput;
    int64_t mOrigin = AV_NOPTS_VALUE; // time stamp of the clip's time 0
    int64_t mFirstPts = AV_NOPTS_VALUE;
    int64_t mLastPts = AV_NOPTS_VALUE;
    int64_t mLastDecoded = AV_NOPTS_VALUE;
    int64_t mDone = 0;
};

} // namespace render
