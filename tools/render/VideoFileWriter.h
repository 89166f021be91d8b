// A video file through FFmpeg: H.264 in .mp4, composited over a background because H.264
// has no alpha; PNG or ProRes 4444 in .mov and VP9 in .webm, which keep the alpha
// (straight, as those codecs hold it); with the input's sound where it has one. Written
// under a temporary name and renamed by Commit(), or streamed to standard output.
#pragma once

#include "AudioPassthrough.h"
#include "FFmpegHandles.h"
#include "FrameSink.h"
#include "PendingFile.h"
#include "PictureConverter.h"
#include "RenderOptions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace render {

struct VideoFormat {
    int width = 0;
    int height = 0;
    Rational timeBase;
    double frameRate = 30.0;
};

class VideoFileWriter : public FrameSink {
public:
    // Opens the encoder and the file. Throws a failure.
    VideoFileWriter(const Options& options, const VideoFormat& format, const AudioOrigin& audio);
    ~VideoFileWriter() override;

    void Write(const Picture& premultiplied, int64_t pts) override;
    void Finish() override;
    void Commit() override;
    std::string Keep() override;
    std::string Description() const override; // codecs, for the summary and --verbose

private:
    // Sets up the encoders and writes the header; false when the container refused the
    // copied sound there. Throws a failure.
    bool open(const Options& options, const VideoFormat& format, const AudioOrigin& audio, bool copyAudio);
    void close();
    void openEncoder(const Options& options, const VideoFormat& format);
    bool openFile(const Options& options, const AudioOrigin& audio, bool copyAudio);
    void writePackets(); // every packet the encoder has ready
    [[noreturn]] void failWrite(const std::string& what, int error) const;

    std::optional<PendingFile> mFile; // empty when streaming to standard output
    std::string mName;                // for messages
    AVFormatContext* mOutput = nullptr;
    CodecHandle mCodec;
    AVStream* mStream = nullptr;
    FrameHandle mFrame;
    PacketHandle mPacket;
    PictureConverter mConverter;
    bool mOpaque = true;
    Background mBackground;
    std::vector<std::unique_ptr<AudioPassthrough>> mAudio; // one for each track of the input
    std::string mAudioNote; // what became of the sound when there is none in the output
    std::string mVideoCodec;
    int64_t mEndPts = 0; // end of the last frame written, in the encoder's time base
    int64_t mFrameTicks = 1;
};

} // namespace render
