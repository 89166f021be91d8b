/*
 * Reads video and audio files into plain memory and writes RGBA frames back out as encoded clips,
 * using the FFmpeg libraries. Both readers follow the same path: open the container, pick the best
 * stream, open a decoder, then alternate between taking frames and feeding packets until the
 * decoder is drained. Video frames end up as tightly packed RGBA with a time in seconds, sound as
 * one mono float buffer that the level measurement indexes by sample rate. The writer runs the
 * other way, from RGBA through an encoder to a muxer. Failures checked along the way surface as
 * std::runtime_error.
 */
#include "MediaFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>
#include <stdexcept>

namespace mediatest {
namespace {

// Zero and positive results pass, because FFmpeg also returns indexes and counts through the same
// int; only negative values are error codes.
void check(int result, const std::string& what)
{
    if (result >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof(text));
    throw std::runtime_error(what + ": " + text);
}

// Lets unique_ptr release FFmpeg objects. The FFmpeg free functions that take a pointer to a
// pointer null only the local parameter here, which is harmless because the unique_ptr is letting
// go of it anyway.
struct Free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Packed RGBA <-> any format, through swscale.
void convert(SwsContext*& scaler, const uint8_t* const* src, const int* srcStride, AVPixelFormat srcFormat,
             uint8_t* const* dst, const int* dstStride, AVPixelFormat dstFormat, int width, int height)
{
    // Reuses the context while sizes and formats stay the same, and otherwise frees it and builds
    // a new one. That is why scaler is a reference: the caller starts with null, passes the same
    // variable for each frame and frees it at the end. Source and target sizes are equal, so no
    // picture resizing takes place.
    scaler = sws_getCachedContext(scaler, width, height, srcFormat, width, height, dstFormat,
                                  SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!scaler) throw std::runtime_error("no conversion");
    sws_scale(scaler, src, srcStride, 0, height, dst, dstStride);
}

} // namespace

DecodedClip ReadClip(const std::string& path)
{
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open " + path);
    // Ownership starts only after a successful open, since avformat_open_input frees the context
    // itself on failure.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    check(avformat_find_stream_info(format, nullptr), "read " + path);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(index, "no video in " + path);
    const AVStream* stream = format->streams[index];
    const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
    // FFmpeg's native VP9 decoder ignores the separately stored alpha plane, so streams tagged
    // alpha_mode=1 go to libvpx, which decodes it.
    const AVCodec* codec = alpha && std::string(alpha->value) == "1" && stream->codecpar->codec_id == AV_CODEC_ID_VP9
                               ? avcodec_find_decoder_by_name("libvpx-vp9")
                               : avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, Free> decoder(avcodec_alloc_context3(codec));
    check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), "decoder");
    check(avcodec_open2(decoder.get(), codec, nullptr), "decoder");

    DecodedClip clip;
    clip.width = stream->codecpar->width;
    clip.height = stream->codecpar->height;
    clip.codec = avcodec_get_name(stream->codecpar->codec_id);
    // This is the format the container parameters report. Decoded frames may differ, for example
    // by carrying alpha, so the conversion below uses the format of each frame instead.
    clip.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
    clip.frameRate = av_q2d(stream->avg_frame_rate);
    // Records only that a display matrix exists; the frames are returned as stored, without
    // rotation applied.
    clip.rotationTag = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr;
    std::unique_ptr<AVPacket, Free> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, Free> frame(av_frame_alloc());
    SwsContext* scaler = nullptr;
    bool draining = false;
    for (;;) {
        // Frames are taken before more input is sent, so a packet is sent only once the decoder
        // has no frame ready, and one packet may yield none or several.
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0) {
            // A 64x48 frame takes 64 * 48 * 4 = 12288 bytes. The timestamp counts time_base ticks:
            // 512 ticks of 1/12800 give 0.04 seconds.
            DecodedFrame out{Rgba(static_cast<size_t>(clip.width) * clip.height * 4),
                             frame->best_effort_timestamp * av_q2d(stream->time_base)};
            uint8_t* dst[4] = {out.rgba.data()};
            const int dstStride[4] = {clip.width * 4};
            convert(scaler, frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), dst, dstStride,
                    AV_PIX_FMT_RGBA, clip.width, clip.height);
            clip.frames.push_back(std::move(out));
            continue;
        }
        if (received == AVERROR_EOF) break;
        if (draining) continue;
        if (av_read_frame(format, packet.get()) < 0) {
            // A null packet puts the decoder in draining mode, so frames held back for reordering
            // still come out before it reports AVERROR_EOF.
            avcodec_send_packet(decoder.get(), nullptr);
            draining = true;
        } else {
            if (packet->stream_index == index) check(avcodec_send_packet(decoder.get(), packet.get()), "decode");
            // Packets of other streams are skipped but still need unreferencing, as av_read_frame
            // hands over a new reference on each call.
            av_packet_unref(packet.get());
        }
    }
    sws_freeContext(scaler);
    return clip;
}

DecodedSound ReadSound(const std::string& path)
{
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open " + path);
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    check(avformat_find_stream_info(format, nullptr), "read " + path);
    DecodedSound sound;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        sound.tracks += format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A file without audio is a valid result here, not an error: the caller gets zero tracks and
    // no samples.
    if (index < 0) return sound;
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, Free> decoder(avcodec_alloc_context3(codec));
    check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), "decoder");
    check(avcodec_open2(decoder.get(), codec, nullptr), "decoder");
    sound.codec = avcodec_get_name(stream->codecpar->codec_id);
    sound.sampleRate = stream->codecpar->sample_rate;
    std::unique_ptr<AVPacket, Free> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, Free> frame(av_frame_alloc());
    SwrContext* mixer = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    bool draining = false;
    for (;;) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0) {
            // frameSamples doubles as the first-frame marker. The mixer is set up here because the
            // decoded frame tells the actual sample format and channel layout.
            if (sound.frameSamples == 0) {
                sound.frameSamples = frame->nb_samples;
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    sound.startSeconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
                check(swr_alloc_set_opts2(&mixer, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr),
                      "mixer");
                check(swr_init(mixer), "mixer");
            }
            const size_t at = sound.mono.size();
            // Grows the buffer by a whole frame so the mixer can write in place, then trims it to
            // the count really produced. Input and output rates match, so this is a downmix and
            // format change without resampling delay.
            sound.mono.resize(at + frame->nb_samples);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(&sound.mono[at])};
            const int mixed = swr_convert(mixer, out, frame->nb_samples,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            sound.mono.resize(at + std::max(mixed, 0));
            continue;
        }
        if (received == AVERROR_EOF || draining) break;
        if (av_read_frame(format, packet.get()) < 0) {
            avcodec_send_packet(decoder.get(), nullptr);
            draining = true;
        } else {
            if (packet->stream_index == index) check(avcodec_send_packet(decoder.get(), packet.get()), "decode");
            av_packet_unref(packet.get());
        }
    }
    swr_free(&mixer);
    return sound;
}

// Root mean square of the samples between two times, counted from the first decoded sample and not
// shifted by startSeconds. At 48000 Hz, 0.5 to 1.0 covers samples 24000 to 47999. Negative times
// clamp to zero, the end clamps to the buffer, and an empty range yields 0.
double DecodedSound::Level(double from, double to) const
{
    const size_t first = static_cast<size_t>(std::max(0.0, from * sampleRate));
    const size_t last = std::min(mono.size(), static_cast<size_t>(std::max(0.0, to * sampleRate)));
    double sum = 0.0;
    for (size_t i = first; i < last; ++i) sum += static_cast<double>(mono[i]) * mono[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// Each entry of frames must hold width * height * 4 bytes of unpadded RGBA. Options are
// "name=value" strings for the encoder.
void WriteClip(const std::string& path, const std::string& encoder, const std::string& pixelFormat, int width,
               int height, int fps, const std::vector<Rgba>& frames, const std::vector<std::string>& options)
{
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* output = nullptr;
    check(avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str()), "container for " + path);
    // Also covers an exception thrown before the file is opened, when pb is still null.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> guard(output, [](AVFormatContext* f) {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    });
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec) throw std::runtime_error("no encoder " + encoder);
    std::unique_ptr<AVCodecContext, Free> context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    context->pix_fmt = av_get_pix_fmt(pixelFormat.c_str());
    context->time_base = AVRational{1, fps};
    context->framerate = AVRational{fps, 1};
    // Such containers keep codec headers in the file header rather than in the packets; the flag
    // has to be set before the encoder opens.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    for (const std::string& option : options) {
        // Splits at the first '=', so a value may contain more of them: "a=b=c" sets a to "b=c".
        // Searching children reaches the encoder's private options.
        const size_t eq = option.find('=');
        check(av_opt_set(context.get(), option.substr(0, eq).c_str(), option.substr(eq + 1).c_str(),
                         AV_OPT_SEARCH_CHILDREN),
              "option " + option);
    }
    check(avcodec_open2(context.get(), codec, nullptr), "open " + encoder);
    AVStream* stream = avformat_new_stream(output, nullptr);
    check(avcodec_parameters_from_context(stream->codecpar, context.get()), "stream");
    stream->time_base = context->time_base;
    // Formats flagged AVFMT_NOFILE do their own input and output, so no file is opened for them.
    if (!(output->oformat->flags & AVFMT_NOFILE)) check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), path);
    check(avformat_write_header(output, nullptr), "header of " + path);

    std::unique_ptr<AVPacket, Free> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, Free> frame(av_frame_alloc());
    frame->format = context->pix_fmt;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame.get(), 0), "frame");
    SwsContext* scaler = nullptr;
    const auto drain = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            if (packet->duration == 0) packet->duration = 1; // else .mov leaves the last frame out
            // Writing the header may have changed the stream's time base. With 25 fps and a muxer
            // choosing 1/12800, pts 3 becomes 1536 and duration 1 becomes 512. The write call then
            // takes over the packet's reference, leaving it blank for reuse.
            av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
            check(av_interleaved_write_frame(output, packet.get()), "write " + path);
        }
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer in that case, so new pixels don't overwrite it.
        check(av_frame_make_writable(frame.get()), "frame");
        const uint8_t* src[4] = {frames[i].data()};
        const int srcStride[4] = {width * 4};
        convert(scaler, src, srcStride, AV_PIX_FMT_RGBA, frame->data, frame->linesize, context->pix_fmt, width, height);
        // Time is counted in frames of 1/fps, so frame 3 at 25 fps is shown at 0.12 seconds.
        frame->pts = static_cast<int64_t>(i);
        check(avcodec_send_frame(context.get(), frame.get()), "encode");
        drain();
    }
    // A null frame makes the encoder release delayed packets, which must be written before the
    // trailer.
    check(avcodec_send_frame(context.get(), nullptr), "flush");
    drain();
    sws_freeContext(scaler);
    check(av_write_trailer(output), "trailer of " + path);
}

} // namespace mediatest
