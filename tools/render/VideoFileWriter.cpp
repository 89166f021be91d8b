/*
 * Turns rendered pictures into an encoded, muxed video with FFmpeg. The constructor builds
 * encoder, stream, sound and container header, and does it a second time without copied sound if
 * the header is refused. Each picture is then composited or unpremultiplied, converted into one
 * reused frame and encoded, and the packets go to the muxer with the sound following the picture's
 * time. Finish() must come after the last Write() and before Commit(): it drains the encoder, ends
 * the sound and writes the trailer. Timestamps count in the encoder's time base until
 * writePackets() rescales them.
 */
#include "VideoFileWriter.h"

#include "ToolError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace render {
namespace {

struct EncoderChoice {
    const AVCodec* codec = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
};

// Takes the first encoder this FFmpeg build has for the container, paired with the pixel format
// its frames will use. It throws rather than return a null codec, so openEncoder() can use the
// result unchecked.
EncoderChoice chooseEncoder(OutputKind kind, const std::string& movCodec)
{
    if (kind == OutputKind::Mp4) {
        // The order is the preference: libopenh264 is tried only when libx264 is missing. Both get
        // a format without alpha, which is why Write() composites for .mp4.
        for (const char* name : {"libx264", "libopenh264"})
            if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return {codec, AV_PIX_FMT_YUV420P};
        throw Failure("this FFmpeg build has no H.264 encoder (libx264); write a .mov or a PNG sequence instead");
    }
    if (kind == OutputKind::Webm) {
        if (const AVCodec* codec = avcodec_find_encoder_by_name("libvpx-vp9")) return {codec, AV_PIX_FMT_YUVA420P};
        throw Failure("this FFmpeg build has no VP9 encoder (libvpx-vp9); write a .mov instead");
    }
    if (movCodec == "prores") {
        if (const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks")) return {codec, AV_PIX_FMT_YUVA444P10};
        throw Failure("this FFmpeg build has no ProRes encoder (prores_ks); use --codec png");
    }
    if (const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG)) return {codec, AV_PIX_FMT_RGBA};
    throw Failure("this FFmpeg build has no PNG encoder");
}

// The encoder's settings; returns them as text for the summary.
std::string setCodecOptions(AVCodecContext* codec, const std::string& name, int crf)
{
    std::string settings;
    if (name == "libx264") {
        av_opt_set(codec->priv_data, "preset", "medium", 0);
        av_opt_set_int(codec->priv_data, "crf", crf, 0);
        settings = " crf " + std::to_string(crf);
    } else if (name == "libvpx-vp9") {
        // Constant quality; "good" at speed 4 keeps renders quick without losing much.
        codec->bit_rate = 0;
        av_opt_set_int(codec->priv_data, "crf", 31, 0);
        av_opt_set(codec->priv_data, "deadline", "good", 0);
        av_opt_set_int(codec->priv_data, "cpu-used", 4, 0);
        settings = " crf 31";
    } else if (name == "prores_ks") {
        av_opt_set(codec->priv_data, "profile", "4444", 0);
        settings = " 4444";
    } else if (name == "png") {
        av_opt_set(codec->priv_data, "pred", "mixed", 0);
    }
    // RGB needs no matrix or range. The YUV formats are tagged as limited-range BT.709, so a
    // player does not have to guess how to turn them back into RGB. The tags are set before
    // avcodec_open2() and reach the stream through avcodec_parameters_from_context().
    if (codec->pix_fmt != AV_PIX_FMT_RGBA) {
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_range = AVCOL_RANGE_MPEG;
    }
    return settings;
}

} // namespace

VideoFileWriter::VideoFileWriter(const Options& options, const VideoFormat& format, const AudioOrigin& audio)
    : mName(options.output == kStdStream ? "standard output" : "\"" + options.output + "\""),
      mOpaque(options.outputKind == OutputKind::Mp4), mBackground(options.background)
{
    // Comes before open(), which takes the path from mFile and treats an empty mFile as standard
    // output.
    if (options.output != kStdStream) mFile.emplace(options.output, options.overwrite);
    // A container can refuse at its header a codec it says it holds (Opus in .mov): the
    // sound is then encoded to one it takes.
    if (!open(options, format, audio, true) && !open(options, format, audio, false))
        throw Failure("cannot write the sound to " + mName);
}

VideoFileWriter::~VideoFileWriter() { close(); }

bool VideoFileWriter::open(const Options& options, const VideoFormat& format, const AudioOrigin& audio,
                           bool copyAudio)
{
    // Drops what a refused first attempt left behind, so the second starts with a new context and
    // no tracks.
    close();
    const char* container = ContainerName(options.outputKind);
    const std::string path = mFile ? mFile->path() : "pipe:1";
    if (avformat_alloc_output_context2(&mOutput, nullptr, container, path.c_str()) < 0 || !mOutput)
        throw Failure(std::string("this FFmpeg build cannot write ") + container + " files");
    openEncoder(options, format);
    return openFile(options, audio, copyAudio);
}

void VideoFileWriter::close()
{
    // The tracks were opened on mOutput, so they go before it is freed.
    mAudio.clear();
    // avformat_free_context() does not close the byte stream, so that is done first. After
    // Finish() the pointer is already null and this is skipped. No trailer is written here.
    if (mOutput && mOutput->pb) avio_closep(&mOutput->pb);
    avformat_free_context(mOutput);
    mOutput = nullptr;
}

void VideoFileWriter::failWrite(const std::string& what, int error) const
{
    if (!mFile && error == AVERROR(EPIPE))
        throw Failure("standard output was closed before the video was complete (the program reading it stopped)");
    throw Failure(what + " " + mName + ": " + AvErrorText(error));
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
    // Length of one frame in time base ticks: at 30 frames a second in 1/90000 it is 1 / (30 /
    // 90000) = 3000. At 60 frames a second in 1/25 it would round from 0.42 to 0, so the minimum
    // of 1 keeps every frame's end after its start.
    mFrameTicks = std::max<int64_t>(1, std::llround(1.0 / (format.frameRate * av_q2d(mCodec->time_base))));
    mVideoCodec = std::string("video ") + choice.codec->name + " " + av_get_pix_fmt_name(choice.pixelFormat) +
                  setCodecOptions(mCodec.get(), choice.codec->name, options.crf);
    // Such containers keep the codec's setup data in their header instead of in the packets. The
    // flag has to be set before avcodec_open2(), which produces that data.
    if (mOutput->oformat->flags & AVFMT_GLOBALHEADER) mCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int error = avcodec_open2(mCodec.get(), choice.codec, nullptr);
    if (error < 0)
        throw Failure(std::string("cannot start the ") + choice.codec->name + " encoder at " +
                      std::to_string(format.width) + "x" + std::to_string(format.height) + ": " + AvErrorText(error));
}

bool VideoFileWriter::openFile(const Options& options, const AudioOrigin& audio, bool copyAudio)
{
    mStream = avformat_new_stream(mOutput, nullptr);
    if (!mStream || avcodec_parameters_from_context(mStream->codecpar, mCodec.get()) < 0)
        throw Failure("out of memory for the output stream");
    // Only a request: avformat_write_header() may choose another time base, so writePackets()
    // reads the stream's value again for each packet.
    mStream->time_base = mCodec->time_base;
    mStream->avg_frame_rate = mCodec->framerate;
    // WebM readers find the alpha beside VP9's picture only when the track says so.
    if (options.outputKind == OutputKind::Webm) av_dict_set(&mStream->metadata, "alpha_mode", "1", 0);
    if (options.noAudio)
        mAudioNote = "audio left out (--no-audio)";
    else
        mAudio = AudioPassthrough::Open(audio, mOutput, copyAudio, mAudioNote);

    int error = avio_open(&mOutput->pb, mFile ? mFile->path().c_str() : "pipe:1", AVIO_FLAG_WRITE);
    if (error < 0) failWrite("cannot write", error);
    AVDictionary* muxerOptions = nullptr;
    // A pipe cannot go back to write the index: .mp4 and .mov are written in fragments.
    if (options.outputKind == OutputKind::Mp4 || options.outputKind == OutputKind::Mov)
        av_dict_set(&muxerOptions, "movflags", mFile ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof",
                    0);
    error = avformat_write_header(mOutput, &muxerOptions);
    av_dict_free(&muxerOptions);
    const bool copies = std::any_of(mAudio.begin(), mAudio.end(), [](const auto& track) { return track->Copies(); });
    // Only copied sound makes a refused header worth another attempt; without it the error is
    // final and is thrown below.
    if (error < 0 && copies) return false;
    if (error < 0) failWrite("cannot write", error);
    return true;
}

void VideoFileWriter::Write(const Picture& premultiplied, int64_t pts)
{
    if (mOpaque) {
        mConverter.Convert(CompositeOver(premultiplied, mBackground), mFrame.get());
    } else {
        // Unpremultiply() works in place and the caller's picture is const, so it gets a copy.
        Picture straight = premultiplied;
        Unpremultiply(straight.rgba.data(), straight.pixels());
        mConverter.Convert(straight, mFrame.get());
    }
    mFrame->pts = pts;
    // The largest end so far, not simply the latest: with 3000 ticks a frame, pts 6000 gives 9000.
    // Finish() ends the sound there.
    mEndPts = std::max(mEndPts, pts + mFrameTicks);
    const int error = avcodec_send_frame(mCodec.get(), mFrame.get());
    if (error < 0) throw Failure("encoding failed: " + AvErrorText(error));
    writePackets();
    // The sound is told this frame's start in seconds, so both advance together and the muxer has
    // less to hold back for interleaving.
    for (const auto& track : mAudio) track->WriteUntil(pts * av_q2d(mCodec->time_base));
}

void VideoFileWriter::writePackets()
{
    for (;;) {
        int error = avcodec_receive_packet(mCodec.get(), mPacket.get());
        // EAGAIN means the encoder wants another frame first, and EOF that it is drained after
        // Finish(). Neither is an error, and one frame may yield no packet or several.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) throw Failure("encoding failed: " + AvErrorText(error));
        av_packet_rescale_ts(mPacket.get(), mCodec->time_base, mStream->time_base);
        mPacket->stream_index = mStream->index;
        // The muxer takes over the packet's data and leaves mPacket blank, ready for the next
        // round.
        error = av_interleaved_write_frame(mOutput, mPacket.get());
        if (error < 0) failWrite("cannot write", error);
    }
}

void VideoFileWriter::Finish()
{
    // A null frame starts the drain, which releases the frames the encoder still holds. It accepts
    // no more pictures afterwards.
    int error = avcodec_send_frame(mCodec.get(), nullptr);
    if (error < 0) throw Failure("encoding failed: " + AvErrorText(error));
    writePackets();
    // The last packets of sound must be in before the trailer closes the file.
    for (const auto& track : mAudio) track->Finish(mEndPts * av_q2d(mCodec->time_base));
    if ((error = av_write_trailer(mOutput)) < 0) failWrite("cannot finish", error);
    // Closing flushes buffered bytes, so a late write error is reported here, before Commit() can
    // rename the file. It also nulls the pointer for close().
    if ((error = avio_closep(&mOutput->pb)) < 0) failWrite("cannot finish", error);
}

void VideoFileWriter::Commit()
{
    if (mFile) mFile->Commit();
}

std::string VideoFileWriter::Keep() { return mFile ? KeepBeside(*mFile) : "standard output"; }

std::string VideoFileWriter::Description() const
{
    std::string audio;
    for (const auto& track : mAudio) audio += (audio.empty() ? "" : ", ") + track->Description();
    return mVideoCodec + ", " + (mAudio.empty() ? mAudioNote : audio);
}

} // namespace render
