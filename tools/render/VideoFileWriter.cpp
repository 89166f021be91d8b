#include "VideoFileWriter.h"

#include "ToolError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>
#include <vector>

namespace render {
namespace {

struct EncoderChoice {
    const AVCodec* codec = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
};

EncoderChoice chooseEncoder(OutputKind kind, const std::string& movCodec)
{
    if (kind == OutputKind::Mp4) {
        for (const char* name : {"libx264", "libopenh264"})
            if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return {codec, AV_PIX_FMT_YUV420P};
        throw Failure("this FFmpeg build has no H.264 encoder (libx264); write a .mov or a PNG sequence instead");
    }
    if (movCodec == "prores") {
        if (const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks")) return {codec, AV_PIX_FMT_YUVA444P10};
        throw Failure("this FFmpeg build has no ProRes encoder (prores_ks); use --codec png");
    }
    if (const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG)) return {codec, AV_PIX_FMT_RGBA};
    throw Failure("this FFmpeg build has no PNG encoder");
}

void setCodecOptions(AVCodecContext* codec, const std::string& name)
{
    if (name == "libx264") {
        av_opt_set(codec->priv_data, "preset", "medium", 0);
        av_opt_set(codec->priv_data, "crf", "18", 0);
    } else if (name == "prores_ks") {
        av_opt_set(codec->priv_data, "profile", "4444", 0);
    } else if (name == "png") {
        av_opt_set(codec->priv_data, "pred", "mixed", 0);
    }
    if (codec->pix_fmt == AV_PIX_FMT_RGBA) return;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_range = AVCOL_RANGE_MPEG;
}

} // namespace

VideoFileWriter::VideoFileWriter(const Options& options, const VideoFormat& format)
    : mFile(options.output), mOpaque(options.outputKind == OutputKind::Mp4), mBackground(options.background)
{
    const char* container = options.outputKind == OutputKind::Mp4 ? "mp4" : "mov";
    if (avformat_alloc_output_context2(&mOutput, nullptr, container, mFile.path().c_str()) < 0 || !mOutput)
        throw Failure(std::string("this FFmpeg build cannot write ") + container + " files");
    openEncoder(options, format);
    openFile(options.outputKind);
}

VideoFileWriter::~VideoFileWriter()
{
    if (mOutput && mOutput->pb) avio_closep(&mOutput->pb);
    avformat_free_context(mOutput);
}

void VideoFileWriter::openEncoder(const Options& options, const VideoFormat& format)
{
    const EncoderChoice choice = chooseEncoder(options.outputKind, options.movCodec);
    mCodec.reset(avcodec_alloc_context3(choice.codec));
    mFrame = AllocateFrame(choice.pixelFormat, format.width, format.height);
    mPacket.reset(av_packet_alloc());
    if (!mCodec || !mFrame || !mPacket) throw Failure("out of memory for the encoder");
    mCodec->width = format.width;
    mCodec->height = format.height;
    mCodec->pix_fmt = choice.pixelFormat;
    mCodec->time_base = AVRational{format.timeBase.num, format.timeBase.den};
    mCodec->framerate = av_d2q(format.frameRate, 100000);
    setCodecOptions(mCodec.get(), choice.codec->name);
    if (mOutput->oformat->flags & AVFMT_GLOBALHEADER) mCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int error = avcodec_open2(mCodec.get(), choice.codec, nullptr);
    if (error < 0)
        throw Failure(std::string("cannot start the ") + choice.codec->name + " encoder at " +
                      std::to_string(format.width) + "x" + std::to_string(format.height) + ": " + AvErrorText(error));
}

void VideoFileWriter::openFile(OutputKind kind)
{
    mStream = avformat_new_stream(mOutput, nullptr);
    if (!mStream || avcodec_parameters_from_context(mStream->codecpar, mCodec.get()) < 0)
        throw Failure("out of memory for the output stream");
    mStream->time_base = mCodec->time_base;
    mStream->avg_frame_rate = mCodec->framerate;
    int error = avio_open(&mOutput->pb, mFile.path().c_str(), AVIO_FLAG_WRITE);
    if (error < 0) throw Failure("cannot write \"" + mFile.finalPath() + "\": " + AvErrorText(error));
    AVDictionary* muxerOptions = nullptr;
    if (kind == OutputKind::Mp4) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    error = avformat_write_header(mOutput, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (error < 0) throw Failure("cannot write \"" + mFile.finalPath() + "\": " + AvErrorText(error));
}

void VideoFileWriter::Write(const Picture& premultiplied, int64_t pts)
{
    if (mOpaque) {
        mConverter.Convert(CompositeOver(premultiplied, mBackground), mFrame.get());
    } else {
        Picture straight = premultiplied;
        Unpremultiply(straight.rgba.data(), straight.pixels());
        mConverter.Convert(straight, mFrame.get());
    }
    mFrame->pts = pts;
    const int error = avcodec_send_frame(mCodec.get(), mFrame.get());
    if (error < 0) throw Failure("encoding failed: " + AvErrorText(error));
    writePackets();
}

void VideoFileWriter::writePackets()
{
    for (;;) {
        int error = avcodec_receive_packet(mCodec.get(), mPacket.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) throw Failure("encoding failed: " + AvErrorText(error));
        av_packet_rescale_ts(mPacket.get(), mCodec->time_base, mStream->time_base);
        mPacket->stream_index = mStream->index;
        error = av_interleaved_write_frame(mOutput, mPacket.get());
        if (error < 0) throw Failure("cannot write \"" + mFile.finalPath() + "\": " + AvErrorText(error));
    }
}

void VideoFileWriter::Finish()
{
    const int error = avcodec_send_frame(mCodec.get(), nullptr);
    if (error < 0) throw Failure("encoding failed: " + AvErrorText(error));
    writePackets();
    if (av_write_trailer(mOutput) < 0 || avio_closep(&mOutput->pb) < 0)
        throw Failure("cannot finish \"" + mFile.finalPath() + "\"");
    mFile.Commit();
}

} // namespace render
