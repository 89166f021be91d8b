// A video file through FFmpeg: H.264 in .mp4, composited over a background because H.264
// has no alpha, or PNG or ProRes 4444 in .mov, which keep the alpha (straight, as those
// codecs hold it). Written under a temporary name and renamed by Finish().
#pragma once

#include "FFmpegHandles.h"
#include "FrameSink.h"
#include "PendingFile.h"
#include "PictureConverter.h"
#include "RenderOptions.h"

#include <string>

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
    VideoFileWriter(const Options& options, const VideoFormat& format);
    ~VideoFileWriter() override;

    void Write(const Picture& premultiplied, int64_t pts) override;
    void Finish() override;

private:
    void openEncoder(const Options& options, const VideoFormat& format);
    void openFile(OutputKind kind);
    void writePackets(); // every packet the encoder has ready

    PendingFile mFile;
    AVFormatContext* mOutput = nullptr;
    CodecHandle mCodec;
    AVStream* mStream = nullptr;
    FrameHandle mFrame;
    PacketHandle mPacket;
    PictureConverter mConverter;
    bool mOpaque = true;
    Background mBackground;
};

} // namespace render
