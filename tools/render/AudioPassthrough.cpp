/*
 * Carries the input's sound tracks into the output file, one object per track, either as untouched
 * packets or decoded, resampled and encoded anew. Open() makes the objects and their output
 * streams, and each constructor settles the choice between the two ways. WriteUntil() then moves
 * the sound along with the pictures, and Finish() must be the last call because it drains the
 * encoder. On the encoding way, samples pass from the decoder through the resampler into a FIFO,
 * from which the encoder takes frames of the size it wants. Times are counted from the first
 * output frame, mStart seconds into the input.
 */
#include "AudioPassthrough.h"

#include "ToolError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace render {
namespace {

// Copied sound starts at most this long after the first frame: a packet's length. Longer
// packets are encoded anew from the first frame's sample.
constexpr double kLongestCopiedGap = 0.05;
// Time stamps this close before the first frame count as on it.
constexpr double kTimeSlack = 0.0005;
// An input read once is read on past the end of the pictures for the rest of their sound
// until another stream is this far past it: muxers keep their streams closer than that.
constexpr double kInterleaveSeconds = 10.0;

// What the output's container takes when it cannot hold the input's codec.
const AVCodec* encoderFor(const AVOutputFormat* format)
{
    const std::string container = format->name;
    if (container == "mov") return avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (container == "webm") {
        // When neither library is built in, the result is null and openEncoder() reports it.
        if (const AVCodec* opus = avcodec_find_encoder_by_name("libopus")) return opus;
        return avcodec_find_encoder_by_name("libvorbis");
    }
    return avcodec_find_encoder(AV_CODEC_ID_AAC);
}

// The list ends with a zero. The wanted rate wins, then 48000, then the first entry: 44100 asked
// of a list of 48000 and 24000 gives 48000.
int chooseSampleRate(const AVCodec* encoder, int wanted)
{
    if (!encoder->supported_samplerates) return wanted;
    int fallback = encoder->supported_samplerates[0];
    for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
        if (*rate == wanted) return wanted;
        if (*rate == 48000) fallback = 48000;
    }
    return fallback;
}

// The input's layout when the encoder takes it, else mono or stereo.
void chooseLayout(const AVCodec* encoder, const AVChannelLayout& input, AVChannelLayout& chosen)
{
    if (input.order != AV_CHANNEL_ORDER_UNSPEC && av_channel_layout_check(&input)) {
        if (!encoder->ch_layouts) {
            av_channel_layout_copy(&chosen, &input);
            return;
        }
        // The list ends with an entry of no channels; an encoder without a list, handled above,
        // has stated no limits.
        for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels; ++layout)
            if (av_channel_layout_compare(layout, &input) == 0) {
                av_channel_layout_copy(&chosen, &input);
                return;
            }
    }
    // Six channels come down to stereo, and a count of 0 is raised to mono.
    av_channel_layout_default(&chosen, std::clamp(input.nb_channels, 1, 2));
}

} // namespace

std::vector<std::unique_ptr<AudioPassthrough>> AudioPassthrough::Open(const AudioOrigin& origin,
                                                                      AVFormatContext* output, bool mayCopy,
                                                                      std::string& note)
{
    // The caller's reason stands unless a search below finds no audio stream.
    note = origin.reason;
    std::vector<std::unique_ptr<AudioPassthrough>> tracks;
    if (origin.packets) {
        // Every track from the packets kept as the pictures are read.
        const AVFormatContext* input = origin.packets->Input();
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                tracks.push_back(std::unique_ptr<AudioPassthrough>(new AudioPassthrough(
                    origin.packets, true, static_cast<int>(i), origin.startSeconds, output, mayCopy)));
        if (tracks.empty()) note = "no audio in the input";
        return tracks;
    }
    if (origin.path.empty()) return tracks;
    // Every track is read through a demuxer of its own, so each keeps its own place.
    const auto open = [&origin] {
        AVFormatContext* input = nullptr;
        const int error = avformat_open_input(&input, origin.path.c_str(), nullptr, nullptr);
        if (error < 0) throw Failure("cannot read the sound of \"" + origin.path + "\": " + AvErrorText(error));
        InputHandle handle(input);
        if (avformat_find_stream_info(input, nullptr) < 0)
            throw Failure("cannot read the sound of \"" + origin.path + "\"");
        return handle;
    };
    InputHandle input = open();
    std::vector<int> streams;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) streams.push_back(static_cast<int>(i));
    if (streams.empty()) note = "no audio in the input";
    for (const int stream : streams) {
        // The first track takes the input opened for the stream search. The move leaves it empty,
        // so each further track opens the file again.
        if (!input) input = open();
        tracks.push_back(std::unique_ptr<AudioPassthrough>(
            new AudioPassthrough(std::make_shared<PacketReader>(std::move(input)), false, stream,
                                 origin.startSeconds, output, mayCopy)));
    }
    return tracks;
}

AudioPassthrough::AudioPassthrough(std::shared_ptr<PacketReader> input, bool shared, int stream, double startSeconds,
                                   AVFormatContext* output, bool mayCopy)
    : mInput(std::move(input)), mShared(shared), mStream(stream), mStart(startSeconds), mOutput(output)
{
    mPacket.reset(av_packet_alloc());
    mDecoded.reset(av_frame_alloc());
    if (!mPacket || !mDecoded) throw Failure("out of memory for the sound");
    const AVStream* in = inputStream();
    // Copied packets begin where they began in the input: the first one at the start or
    // after it, less than one packet later. Packets too long for that to be close are
    // decoded and encoded from the start's sample instead. A shared input's packets are
    // only looked at here: another writer may take them after this one.
    const AVPacket* first = nullptr;
    if (mShared) {
        // readPacket() passes the horizon on with each read. A shared track keeps it at minus
        // infinity until the end of the output, while a track with its own demuxer has no limit.
        mHorizon = -std::numeric_limits<double>::infinity();
        first = mInput->Front(mStream);
    } else {
        // The demuxer then drops the packets of the other streams itself.
        AVFormatContext* own = mInput->Input();
        for (unsigned i = 0; i < own->nb_streams; ++i)
            if (static_cast<int>(i) != mStream) own->streams[i]->discard = AVDISCARD_ALL;
        mHorizon = std::numeric_limits<double>::infinity();
        seekToStart();
        // The packet read here to learn its length stays pending, so writeUntil() starts with it
        // and it is not lost.
        if (!mPending && !mEnded && readPacket()) mPending = true;
        if (mPending) first = mPacket.get();
    }
    // Without a stated duration the length follows from the frame size: 1024 samples at 48000 Hz
    // are 21 ms, short enough to copy, while 4096 are 85 ms and are encoded when the start is
    // later than 0. If neither is known, the length stays 0 and does not prevent copying.
    double packetLength = first ? first->duration * av_q2d(in->time_base) : 0.0;
    if (packetLength <= 0.0 && in->codecpar->frame_size > 0 && in->codecpar->sample_rate > 0)
        packetLength = static_cast<double>(in->codecpar->frame_size) / in->codecpar->sample_rate;
    // Only a clear yes counts: the query also returns 0 for no and a negative value when the
    // container cannot tell.
    mCopy = mayCopy && avformat_query_codec(mOutput->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1 &&
            (mStart <= 0.0 || packetLength <= kLongestCopiedGap);
    mOut = avformat_new_stream(mOutput, nullptr);
    if (!mOut) throw Failure("out of memory for the sound");
    if (mCopy) {
        if (avcodec_parameters_copy(mOut->codecpar, in->codecpar) < 0) throw Failure("out of memory for the sound");
        // The tag belongs to the input's container; 0 lets the muxer choose its own.
        mOut->codecpar->codec_tag = 0;
        mOut->time_base = in->time_base;
    } else {
        openEncoder();
    }
}

void AudioPassthrough::seekToStart()
{
    // Seeking lands at or before the start where the container allows; one that lands
    // after it, or fails, reads the sound from its beginning instead.
    if (mStart <= 0.0) return;
    const AVStream* in = inputStream();
    const int64_t target = std::llround(mStart / av_q2d(in->time_base));
    // Reading one packet shows where the seek really landed. Its time is relative to the start, so
    // 0 or less means no sound is missing.
    if (av_seek_frame(mInput->Input(), mStream, target, AVSEEK_FLAG_BACKWARD) >= 0 && readPacket()) {
        mPending = true;
        if (packetSeconds() <= 0.0) return;
    }
    av_seek_frame(mInput->Input(), mStream, in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time,
                  AVSEEK_FLAG_BACKWARD);
    // The packet that landed too late is dropped, and an end already met is forgotten, so reading
    // begins afresh.
    mPending = mEnded = false;
}

AudioPassthrough::~AudioPassthrough()
{
    swr_free(&mResampler);
    if (mFifo) av_audio_fifo_free(mFifo);
}

// The decoder is opened first because the encoder's rate and layout are taken from it. The output
// stream gets its parameters only after the encoder is open, when its frame size and header data
// are settled.
void AudioPassthrough::openEncoder()
{
    const AVStream* in = inputStream();
    const AVCodec* decoder = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoder)
        throw Failure(std::string("this FFmpeg build cannot decode the input's sound (") +
                      avcodec_get_name(in->codecpar->codec_id) + "); give --no-audio");
    mDecoder.reset(avcodec_alloc_context3(decoder));
    if (!mDecoder || avcodec_parameters_to_context(mDecoder.get(), in->codecpar) < 0)
        throw Failure("out of memory for the sound");
    mDecoder->pkt_timebase = in->time_base;
    int error = avcodec_open2(mDecoder.get(), decoder, nullptr);
    if (error < 0) throw Failure("cannot decode the input's sound: " + AvErrorText(error));

    const AVCodec* encoder = encoderFor(mOutput->oformat);
    if (!encoder) throw Failure("this FFmpeg build has no encoder for the sound of this output; give --no-audio");
    mEncoder.reset(avcodec_alloc_context3(encoder));
    if (!mEncoder) throw Failure("out of memory for the sound");
    mEncoder->sample_rate = chooseSampleRate(encoder, mDecoder->sample_rate > 0 ? mDecoder->sample_rate : 48000);
    chooseLayout(encoder, mDecoder->ch_layout, mEncoder->ch_layout);
    mEncoder->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // One tick is one sample, so the pts set in encodeFrom() are plain sample counts.
    mEncoder->time_base = AVRational{1, mEncoder->sample_rate};
    // Stereo gets 192000 bits per second; for PCM the rate follows from the samples.
    if (encoder->id != AV_CODEC_ID_PCM_S16LE) mEncoder->bit_rate = 96000 * mEncoder->ch_layout.nb_channels;
    // Such containers keep the codec's header data in the file header, and the encoder has to know
    // this before it is opened.
    if (mOutput->oformat->flags & AVFMT_GLOBALHEADER) mEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    error = avcodec_open2(mEncoder.get(), encoder, nullptr);
    if (error < 0) throw Failure(std::string("cannot start the ") + encoder->name + " encoder: " + AvErrorText(error));
    if (avcodec_parameters_from_context(mOut->codecpar, mEncoder.get()) < 0)
        throw Failure("out of memory for the sound");
    mOut->time_base = mEncoder->time_base;
    // 4096 samples is only the first size, since the FIFO grows when more is written.
    mFifo = av_audio_fifo_alloc(mEncoder->sample_fmt, mEncoder->ch_layout.nb_channels, 4096);
    mEncoded.reset(av_packet_alloc());
    if (!mFifo || !mEncoded) throw Failure("out of memory for the sound");
}

// False has two meanings. After EAGAIN there is nothing for now and mEnded stays as it was, so a
// later call tries again; any other negative result sets mEnded, and writeUntil() stops reading.
bool AudioPassthrough::readPacket()
{
    av_packet_unref(mPacket.get());
    const int error = mInput->Read(mStream, mPacket.get(), mHorizon);
    if (error == AVERROR(EAGAIN)) return false;
    mEnded = error < 0;
    return !mEnded;
}

// Uses the pts, else the dts; a packet with neither counts as lying on the start. A pts of 96000
// in ticks of 1/48000 with a start of 1.5 s gives 0.5.
double AudioPassthrough::packetSeconds() const
{
    const int64_t time = mPacket->pts != AV_NOPTS_VALUE ? mPacket->pts : mPacket->dts;
    return time == AV_NOPTS_VALUE ? 0.0 : time * av_q2d(inputStream()->time_base) - mStart;
}

void AudioPassthrough::WriteUntil(double seconds) { writeUntil(seconds, false); }

void AudioPassthrough::Finish(double endSeconds) { writeUntil(endSeconds, true); }

// Handles packets up to the given output time and keeps the first one beyond it pending for the
// next call. When copying, the packets go straight to the muxer; otherwise they are decoded into
// the FIFO and encoded after the loop.
void AudioPassthrough::writeUntil(double seconds, bool finish)
{
    const AVRational timeBase = inputStream()->time_base;
    // Shared with the pictures, the sound takes the packets their reading has met; for
    // the end of the output, it reads on.
    if (mShared && finish) mHorizon = mStart + seconds + kInterleaveSeconds;
    for (;;) {
        if (!mPending) {
            if (mEnded || !readPacket()) break;
            mPending = true;
        }
        const double start = packetSeconds();
        if (mCopy) {
            // From the clip's start the sound is copied as it is; from a later start it
            // begins with the first packet that starts at the first frame or after it.
            // It ends with the last packet whose greater part lies before the end.
            const double middle = start + 0.5 * mPacket->duration * av_q2d(timeBase);
            // With an end at 1.0 s and packets of 21 ms, one starting at 0.985 has its middle at
            // 0.9955 and is written; one starting at 0.995 has it at 1.0055 and stays pending.
            if (middle >= seconds) break;
            // From the clip's start, a packet lying mostly before time 0 is left out, as with one
            // from -21 ms to 0.
            if (mStart <= 0.0 ? middle >= 0.0 : start >= -kTimeSlack) copyPacket();
        } else {
            if (start >= seconds) break;
            decodePacket(false); // samples before the start are dropped when queued
        }
        mPending = false;
    }
    if (mCopy) return;
    // The decoder is drained only if the input ran out. If the loop stopped at the end time, what
    // the decoder still holds is not asked for.
    if (finish && mEnded) decodePacket(true);
    encodeFrom(std::llround(seconds * mEncoder->sample_rate), finish);
}

void AudioPassthrough::copyPacket()
{
    // Moved by the start in the output's time base, which is finer than some inputs'
    // (an AVI counts its AC3 sound in packets of 32 ms).
    av_packet_rescale_ts(mPacket.get(), inputStream()->time_base, mOut->time_base);
    // With a start of 2.5 s and ticks of 1 ms the shift is 2500, so a pts of 2510 becomes 10. The
    // clamp to 0 catches packets that kTimeSlack let through just before the start.
    const int64_t shift = std::llround(mStart / av_q2d(mOut->time_base));
    if (mPacket->pts != AV_NOPTS_VALUE) mPacket->pts = std::max<int64_t>(0, mPacket->pts - shift);
    if (mPacket->dts != AV_NOPTS_VALUE) mPacket->dts = std::max<int64_t>(0, mPacket->dts - shift);
    mPacket->stream_index = mOut->index;
    // The byte position was that of the input file; -1 marks it as unknown.
    mPacket->pos = -1;
    write(mPacket.get());
}

// A null packet puts the decoder into draining, which makes it give out the frames it held back.
// Damaged data is passed over, so one bad packet does not end the run.
void AudioPassthrough::decodePacket(bool flush)
{
    int error = avcodec_send_packet(mDecoder.get(), flush ? nullptr : mPacket.get());
    if (error < 0 && error != AVERROR_INVALIDDATA && error != AVERROR_EOF)
        throw Failure("cannot decode the input's sound: " + AvErrorText(error));
    // Taking every ready frame leaves the decoder able to accept the next packet.
    while ((error = avcodec_receive_frame(mDecoder.get(), mDecoded.get())) == 0) {
        queueFrame(mDecoded.get());
        av_frame_unref(mDecoded.get());
    }
    if (error != AVERROR(EAGAIN) && error != AVERROR_EOF && error != AVERROR_INVALIDDATA)
        throw Failure("cannot decode the input's sound: " + AvErrorText(error));
}

void AudioPassthrough::queueFrame(const AVFrame* frame)
{
    const int rate = mEncoder->sample_rate;
    // Built from the first decoded frame, whose format, rate and layout are certain by then. An
    // unspecified layout is replaced by the default one for its channel count.
    if (!mResampler) {
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        const int error = swr_alloc_set_opts2(&mResampler, &mEncoder->ch_layout, mEncoder->sample_fmt, rate, &layout,
                                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                              nullptr);
        av_channel_layout_uninit(&layout);
        if (error < 0 || swr_init(mResampler) < 0) throw Failure("cannot convert the input's sound");
    }
    if (!mStarted) {
        // The first samples set the sound's place; later ones follow on without gaps.
        const int64_t pts = frame->best_effort_timestamp;
        const double seconds =
            pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(inputStream()->time_base) - mStart;
        // The place of the next sample on the output's time line, negative for sound from before
        // the start: 10 ms early at 48000 Hz gives -480.
        mNextSample = std::llround(seconds * rate);
        mStarted = true;
        if (mNextSample > 0) {
            uint8_t** silence = nullptr;
            // Sound that begins late is preceded by silence, so it stays in step with the
            // pictures: 1 s at 48000 Hz queues 48000 silent samples. At most ten seconds are
            // queued, and mNextSample then continues from that count.
            const int count = static_cast<int>(std::min<int64_t>(mNextSample, 10LL * rate));
            if (av_samples_alloc_array_and_samples(&silence, nullptr, mEncoder->ch_layout.nb_channels, count,
                                                   mEncoder->sample_fmt, 0) < 0)
                throw Failure("out of memory for the sound");
            av_samples_set_silence(silence, 0, count, mEncoder->ch_layout.nb_channels, mEncoder->sample_fmt);
            av_audio_fifo_write(mFifo, reinterpret_cast<void**>(silence), count);
            av_freep(&silence[0]);
            av_freep(&silence);
            mNextSample = count;
        }
    }
    uint8_t** converted = nullptr;
    // An upper bound that includes samples the resampler still holds; swr_convert() returns the
    // real count.
    const int room = swr_get_out_samples(mResampler, frame->nb_samples);
    if (av_samples_alloc_array_and_samples(&converted, nullptr, mEncoder->ch_layout.nb_channels, room,
                                           mEncoder->sample_fmt, 0) < 0)
        throw Failure("out of memory for the sound");
    const int count = swr_convert(mResampler, converted, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
    // At -480 with 1024 samples, 480 are skipped and 544 queued. At -2000 all 1024 are skipped and
    // the place moves to -976. A negative count from a failed conversion is treated as 0.
    const int skip = static_cast<int>(std::clamp<int64_t>(-mNextSample, 0, std::max(count, 0)));
    if (count > skip) {
        // Samples before the output's time 0 are left out.
        void* from[AV_NUM_DATA_POINTERS] = {};
        const int sampleBytes = av_get_bytes_per_sample(mEncoder->sample_fmt);
        const bool planar = av_sample_fmt_is_planar(mEncoder->sample_fmt);
        const int planes = planar ? mEncoder->ch_layout.nb_channels : 1;
        // Planar sound has one plane per channel, so a step is one sample; interleaved sound has a
        // single plane, where a step spans all channels, 4 bytes for 16-bit stereo.
        const int step = planar ? sampleBytes : sampleBytes * mEncoder->ch_layout.nb_channels;
        for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p) from[p] = converted[p] + skip * step;
        av_audio_fifo_write(mFifo, from, count - skip);
    }
    mNextSample += std::max(count, 0);
    // The samples of all planes are one block owned by the first pointer; the pointer array is
    // freed separately.
    av_freep(&converted[0]);
    av_freep(&converted);
}

// Encodes queued samples up to untilSample in frames of the encoder's size. Unless this is the
// last call, a remainder too small for a full frame stays queued: with 1024 encoded, a limit of
// 2000 and plenty queued, 976 are left, which wait now but form the final frame when last is set.
void AudioPassthrough::encodeFrom(int64_t untilSample, bool last)
{
    const bool anySize = mEncoder->frame_size <= 0 ||
                         (mEncoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    // An encoder that states no frame size, such as PCM, gets 1024 samples at a time.
    const int frameSize = mEncoder->frame_size > 0 ? mEncoder->frame_size : 1024;
    const bool smallLast = anySize || (mEncoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    for (;;) {
        const int64_t wanted = std::min<int64_t>(untilSample - mEncodedUntil, av_audio_fifo_size(mFifo));
        const int count = static_cast<int>(std::min<int64_t>(frameSize, wanted));
        if (count <= 0 || (count < frameSize && !last)) break;
        FrameHandle frame(av_frame_alloc());
        if (!frame) throw Failure("out of memory for the sound");
        // An encoder that refuses a short last frame gets a full one. The whole buffer is silenced
        // before the read, so the part beyond count is quiet padding.
        frame->nb_samples = count < frameSize && !smallLast ? frameSize : count;
        frame->format = mEncoder->sample_fmt;
        frame->sample_rate = mEncoder->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &mEncoder->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            throw Failure("out of memory for the sound");
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, mEncoder->ch_layout.nb_channels,
                               mEncoder->sample_fmt);
        av_audio_fifo_read(mFifo, reinterpret_cast<void**>(frame->extended_data), count);
        frame->pts = mEncodedUntil;
        // Advances by the real samples only, without the padding.
        mEncodedUntil += count;
        const int error = avcodec_send_frame(mEncoder.get(), frame.get());
        if (error < 0) throw Failure("cannot encode the sound: " + AvErrorText(error));
        writeEncoded();
        if (count < frameSize) break;
    }
    if (!last) return;
    // A null frame ends the stream and makes the encoder release the packets it held back; it
    // accepts no more frames afterwards.
    avcodec_send_frame(mEncoder.get(), nullptr);
    writeEncoded();
}

// Empties the encoder after each frame: EAGAIN means it wants more input, EOF that draining is
// done.
void AudioPassthrough::writeEncoded()
{
    for (;;) {
        const int error = avcodec_receive_packet(mEncoder.get(), mEncoded.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) throw Failure("cannot encode the sound: " + AvErrorText(error));
        // Rescaled for each packet, because the muxer may change the stream's time base when it
        // writes its header.
        av_packet_rescale_ts(mEncoded.get(), mEncoder->time_base, mOut->time_base);
        mEncoded->stream_index = mOut->index;
        write(mEncoded.get());
    }
}

// The muxer takes over the packet's data and orders it among the other streams by dts. It leaves
// the packet blank, so mPacket and mEncoded can be filled again.
void AudioPassthrough::write(AVPacket* packet)
{
    const int error = av_interleaved_write_frame(mOutput, packet);
    if (error < 0) throw Failure("cannot write the sound to the output: " + AvErrorText(error));
}

std::string AudioPassthrough::Description() const
{
    const std::string input = avcodec_get_name(inputStream()->codecpar->codec_id);
    // Must come first, since a copied track has no encoder to name.
    if (mCopy) return "audio " + input + " copied";
    return "audio " + input + " encoded as " + mEncoder->codec->name;
}

} // namespace render
