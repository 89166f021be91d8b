// Frames of a video or image file, a numbered image sequence or a still, read through
// FFmpeg. Pictures are turned upright by the stream's display rotation, fitted into the
// output size keeping their shape (transparent borders where the shapes differ), turned
// into premultiplied RGBA as hosts hand it over, and time-stamped from the file so that
// the effect's animation follows the clip. Decode errors and a clip that ends before the
// length its container announces are counted, not hidden.
#pragma once

#include "FFmpegHandles.h"
#include "FrameSource.h"
#include "PacketReader.h"
#include "StandardStream.h"
#include "ToolError.h"

#include <deque>

namespace render {

// An input that FFmpeg could not open, with FFmpeg's error code: a camera's host tells a
// busy device (AVERROR(EBUSY)) from one it may not open (AVERROR(EACCES)).
class OpenFailure : public ToolError {
public:
    OpenFailure(int code, const std::string& message) : ToolError(kExitFailure, message), mCode(code) { }
    int code() const { return mCode; }

private:
    int mCode;
};

class MediaSource : public FrameSource {
public:
    // Opens the file and reads its first frames. Throws a failure that says what is wrong.
    // `startNumber` is the first number of an image sequence, -1 to find it; `device`:
    // FFmpeg's input device format (v4l2 for a camera), null for files. `keepSound`: an
    // input read once (standard input) keeps its sound's packets for Audio() as it is read.
    MediaSource(const std::string& path, double fps, double startSeconds, int startNumber = -1,
                const AVInputFormat* device = nullptr, bool keepSound = false);
    ~MediaSource() override;

    std::string Name() const override { return mPath == kStdStream ? "standard input" : "\"" + mPath + "\""; }
    Size NativeSize() const override;
    void SetOutputSize(Size size) override { mOutput = size; }
    bool Next(SourceFrame& frame) override;
    bool Endless() const override { return mStill; }
    int ExpectedFrames() const override;
    Rational TimeBase() const override;
    double FrameRate() const override;
    AudioOrigin Audio() const override;
    double CoverSeconds() const override;
    bool TakesFrameRate() const override { return mStill || pictureFormat(); }
    std::string Note() const override;
    std::string Damage() const override;

private:
    bool pictureFormat() const; // read by an image reader: a picture file or a numbered sequence
    void openInput(double fps, int startNumber, const AVInputFormat* device, bool keepSound);
    void openDecoder();
    bool seekToStart(FrameHandle& frame); // the first frame at --start into `frame`
    bool seek(int64_t timestamp);
    bool decode(AVFrame* frame); // the next decoded frame; false at the end
    void stamp(AVFrame* frame);  // sets pts: the best-effort time stamp, or one frame on
    bool nextAfterStart(FrameHandle& frame);
    double secondsOf(const AVFrame* frame) const;
    void convert(const AVFrame* frame, Picture& picture);
    bool cover() const; // the picture is a still attached to a sound
    std::string sequenceGap() const; // the files of a sequence after its first gap, or empty
    bool indexBehind() const;        // an MP4 read once whose index came after its frames


    std::string mPath;
    std::string mOpenedPath; // what FFmpeg opens: "pipe:0" for standard input
    double mFps;
    double mStart;
    int mStartNumber;
    std::shared_ptr<AVFormatContext> mInput;
    std::shared_ptr<PacketReader> mReader; // the input's packets; shared with the sound when read once
    bool mKeepSound = false;
    int64_t mHeaderEnd = 0; // where the input stood after its header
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
    int mTurns = 0;         // clockwise quarter turns that make the pictures upright
    Picture mStored;        // a picture at its stored orientation, before it is turned
    int mDecodeErrors = 0;  // packets or frames the decoder found damaged
    bool mReadError = false; // the file could not be read to its end
    bool mEnded = false;    // Next() reached the end of the clip
    double mLastEnd = 0.0;  // clip time of the end of the last frame given
};

} // namespace render
