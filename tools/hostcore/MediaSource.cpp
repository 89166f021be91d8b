#include "MediaSource.h"

#include "FramePattern.h"
#include "Rotation.h"
#include "ToolError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace render {
namespace {

// Debian's native VP8/VP9 decoders drop the alpha that WebM stores beside the picture;
// libvpx's decoders keep it.
const AVCodec* alphaDecoder(const AVStream* stream)
{
    const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
    if (!alpha || std::string(alpha->value) != "1") return nullptr;
    if (stream->codecpar->codec_id == AV_CODEC_ID_VP9) return avcodec_find_decoder_by_name("libvpx-vp9");
    if (stream->codecpar->codec_id == AV_CODEC_ID_VP8) return avcodec_find_decoder_by_name("libvpx");
    return nullptr;
}

// FFmpeg's name of the codec, or the file's four-character code when FFmpeg knows none.
std::string codecName(const AVCodecParameters* codec)
{
    if (codec->codec_id != AV_CODEC_ID_NONE || codec->codec_tag == 0) return avcodec_get_name(codec->codec_id);
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    return av_fourcc_make_string(tag, codec->codec_tag);
}

// Why FFmpeg found no container it could read: the file is empty, the start of a file
// it knows that cannot be read (an MP4 whose recording stopped before its index was
// written), or of no kind it knows.
std::string unreadable(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        return "the file is empty (0 bytes)";
    // FFmpeg's probe reads the first bytes, followed by zeroed padding.
    std::vector<uint8_t> head(4096 + AVPROBE_PADDING_SIZE, 0);
    size_t read = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        read = std::fread(head.data(), 1, 4096, file);
        std::fclose(file);
    }
    // By the bytes alone: a name ending in .mp4 says nothing of what the file holds.
    AVProbeData probe{"", head.data(), static_cast<int>(read), nullptr};
    int score = 0;
    const AVInputFormat* format = read > 0 ? av_probe_input_format2(&probe, 1, &score) : nullptr;
    if (score < AVPROBE_SCORE_MAX / 2) format = nullptr;
    if (!format) return "FFmpeg does not know it as a video or picture file";
    if (std::string(format->name).find("mp4") != std::string::npos)
        return "it is an incomplete MP4 or MOV file: its index (moov) is missing, as when a recording is cut off "
               "before it ends";
    return std::string("it starts as ") + (format->long_name ? format->long_name : format->name) +
           " but cannot be read: the file is incomplete or damaged";
}

// Whether standard input holds nothing at all, told without taking a byte from it: an
// empty file, or a pipe closed before anything was written into it.
bool standardInputEmpty()
{
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0) return false;
    if (S_ISREG(status.st_mode)) return status.st_size <= lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (!S_ISFIFO(status.st_mode)) return false;
    pollfd wait{STDIN_FILENO, POLLIN, 0};
    int waiting = 0;
    // Readable with nothing to read: the writer closed its end without a byte.
    return poll(&wait, 1, -1) == 1 && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

} // namespace

MediaSource::MediaSource(const std::string& path, double fps, double startSeconds, int startNumber,
                         const AVInputFormat* device, bool keepSound)
    : mPath(path), mOpenedPath(path == kStdStream ? "pipe:0" : path), mFps(fps), mStart(startSeconds),
      mStartNumber(startNumber)
{
    openInput(fps, startNumber, device, keepSound);
    openDecoder();
    mPacket.reset(av_packet_alloc());
    if (!mPacket) throw Failure("out of memory for the decoder");
    // One frame alone is a still, held for --frames: read two to tell.
    for (int i = 0; i < 2; ++i) {
        FrameHandle frame(av_frame_alloc());
        if (!frame || !decode(frame.get())) break;
        mLookahead.push_back(std::move(frame));
    }
    if (mLookahead.empty() && indexBehind())
        throw Failure("cannot read input " + Name() +
                      ": it is an MP4 or MOV file whose index (moov) comes after its frames, which a pipe cannot go "
                      "back to; give the file's name instead, or move the index to the front (ffmpeg -i in.mp4 -c "
                      "copy -movflags +faststart out.mp4)");
    if (mLookahead.empty()) throw Failure("input " + Name() + " holds no picture that FFmpeg can decode");
    mStill = mLookahead.size() == 1;
    if (mStill || mStart <= 0.0) return;
    FrameHandle frame(av_frame_alloc());
    if (!frame || !seekToStart(frame)) {
        char start[32];
        std::snprintf(start, sizeof(start), "%g", mStart);
        throw Failure("input " + Name() + " ends before --start " + start + " s");
    }
    mLookahead.clear();
    mLookahead.push_back(std::move(frame));
    mDecodeErrors = 0; // damage before the start is not rendered
}

MediaSource::~MediaSource() { sws_freeContext(mScaler); }

void MediaSource::openInput(double fps, int startNumber, const AVInputFormat* device, bool keepSound)
{
    if (mPath == kStdStream && standardInputEmpty())
        throw Failure("standard input is empty (0 bytes); pipe a clip into it, or give the clip's file name");
    AVDictionary* options = nullptr;
    const Rational timeBase = TimeBaseForRate(fps);
    const std::string rate = std::to_string(timeBase.den) + "/" + std::to_string(timeBase.num);
    av_dict_set(&options, "framerate", rate.c_str(), 0); // image sequences and stills
    // FFmpeg's image sequence reader looks for the first number from start_number on,
    // within start_number_range; from 0 to 9999 finds shot_1001.png and img_0100.png.
    av_dict_set_int(&options, "start_number", std::max(startNumber, 0), 0);
    av_dict_set_int(&options, "start_number_range", startNumber >= 0 ? 1 : 10000, 0);
    AVFormatContext* input = nullptr;
    int error = avformat_open_input(&input, mOpenedPath.c_str(), device, &options);
    av_dict_free(&options);
    if (error == AVERROR_INVALIDDATA) throw Failure("cannot open input " + Name() + ": " + unreadable(mOpenedPath));
    if (error == AVERROR(ENOENT) && IsFramePattern(mPath))
        throw Failure("cannot open input " + Name() + ": no file of the sequence is numbered " +
                      (startNumber >= 0 ? std::to_string(startNumber) + " (--start-number)" : "from 0 to 9999"));
    if (error < 0) throw OpenFailure(error, "cannot open input " + Name() + ": " + AvErrorText(error));
    mInput.reset(input, InputCloser());
    mHeaderEnd = input->pb ? avio_tell(input->pb) : 0;
    error = avformat_find_stream_info(input, nullptr);
    if (error < 0) throw Failure("cannot read input " + Name() + ": " + AvErrorText(error));
    mStream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (mStream < 0) throw Failure("input " + Name() + " holds no video or picture");
    mOrigin = input->streams[mStream]->start_time;
    mTurns = UprightQuarterTurns(input->streams[mStream]);
    // Read once, the input gives its sound on the pictures' pass, or never.
    mReader = std::make_shared<PacketReader>(mInput);
    mKeepSound = keepSound && mReader->SinglePass();
    if (!mKeepSound) return;
    mReader->Keep(mStream);
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) mReader->Keep(static_cast<int>(i));
}

void MediaSource::openDecoder()
{
    const AVStream* stream = mInput->streams[mStream];
    const AVCodec* codec = alphaDecoder(stream);
    if (!codec) codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw Failure("input " + Name() + " uses the codec \"" + codecName(stream->codecpar) +
                      "\", which this FFmpeg build cannot decode; convert it to H.264, ProRes or PNG first");
    mCodec.reset(avcodec_alloc_context3(codec));
    if (!mCodec || avcodec_parameters_to_context(mCodec.get(), stream->codecpar) < 0)
        throw Failure("out of memory for the decoder");
    mCodec->pkt_timebase = stream->time_base;
    const int error = avcodec_open2(mCodec.get(), codec, nullptr);
    if (error < 0) throw Failure("cannot decode input " + Name() + ": " + AvErrorText(error));
}

bool MediaSource::seek(int64_t timestamp)
{
    const bool sought = av_seek_frame(mInput.get(), mStream, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
    avcodec_flush_buffers(mCodec.get());
    mFlushed = false;
    return sought;
}

bool MediaSource::seekToStart(FrameHandle& frame)
{
    const double halfFrame = 0.5 / FrameRate();
    // A pipe cannot go back: the frames read so far, then those after them, are searched.
    if (mReader->SinglePass()) {
        // The sound kept on the way is needed from a little before the start, for its
        // decoder to settle: what lies before that is dropped as it is read.
        const AVStream* stream = mInput->streams[mStream];
        const double origin = mOrigin == AV_NOPTS_VALUE ? 0.0 : mOrigin * av_q2d(stream->time_base);
        for (unsigned i = 0; i < mInput->nb_streams; ++i)
            if (mKeepSound && mInput->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                mReader->DropBefore(static_cast<int>(i), origin + mStart - 1.0);
        for (FrameHandle& read : mLookahead)
            if (secondsOf(read.get()) >= mStart - halfFrame) {
                frame = std::move(read);
                return true;
            }
        return nextAfterStart(frame);
    }
    // Seeking lands on a key frame at or before the start where the container has an
    // index. Where it lands later or nowhere (a .ts whose only key frame is the first),
    // the clip is decoded from its beginning and the frames before the start dropped.
    const AVStream* stream = mInput->streams[mStream];
    const int64_t origin = mOrigin == AV_NOPTS_VALUE ? 0 : mOrigin;
    const int64_t target = origin + static_cast<int64_t>(mStart / av_q2d(stream->time_base));
    if (seek(target) && decode(frame.get()) && secondsOf(frame.get()) <= mStart + halfFrame)
        return secondsOf(frame.get()) >= mStart - halfFrame || nextAfterStart(frame);
    // Back to the first byte where the container allows it: a time stamp search in a .ts
    // can land just past its first key frame.
    const bool byBytes = !(mInput->iformat->flags & AVFMT_NO_BYTE_SEEK) && mInput->pb &&
                         av_seek_frame(mInput.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    if (!byBytes && !seek(origin)) return false;
    avcodec_flush_buffers(mCodec.get());
    mFlushed = false;
    return nextAfterStart(frame);
}

bool MediaSource::decode(AVFrame* frame)
{
    for (;;) {
        int error = avcodec_receive_frame(mCodec.get(), frame);
        if (error == 0) {
            if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) ++mDecodeErrors;
            stamp(frame);
            return true;
        }
        if (error == AVERROR_EOF) return false;
        if (error == AVERROR_INVALIDDATA) {
            ++mDecodeErrors;
            continue;
        }
        if (error != AVERROR(EAGAIN)) throw Failure("cannot decode input " + Name() + ": " + AvErrorText(error));
        error = mReader->Read(mStream, mPacket.get());
        if (error < 0) {
            // The end of the file, or a damaged tail: the decoder gives out what it holds.
            if (error != AVERROR_EOF) mReadError = true;
            if (mFlushed) return false;
            avcodec_send_packet(mCodec.get(), nullptr);
            mFlushed = true;
            continue;
        }
        error = avcodec_send_packet(mCodec.get(), mPacket.get());
        av_packet_unref(mPacket.get());
        if (error == AVERROR_INVALIDDATA) ++mDecodeErrors;
        else if (error < 0) throw Failure("cannot decode input " + Name() + ": " + AvErrorText(error));
    }
}

bool MediaSource::nextAfterStart(FrameHandle& frame)
{
    const double halfFrame = 0.5 / FrameRate();
    while (decode(frame.get()))
        if (secondsOf(frame.get()) >= mStart - halfFrame) return true;
    return false;
}

void MediaSource::stamp(AVFrame* frame)
{
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        const AVRational timeBase = mInput->streams[mStream]->time_base;
        const int64_t step = std::max<int64_t>(1, std::llround(1.0 / (FrameRate() * av_q2d(timeBase))));
        pts = mLastDecoded == AV_NOPTS_VALUE ? 0 : mLastDecoded + step;
    }
    if (mOrigin == AV_NOPTS_VALUE) mOrigin = pts;
    frame->pts = mLastDecoded = pts;
}

double MediaSource::secondsOf(const AVFrame* frame) const
{
    return static_cast<double>(frame->pts - mOrigin) * av_q2d(mInput->streams[mStream]->time_base);
}

bool MediaSource::Next(SourceFrame& out)
{
    if (mStill) {
        convert(mLookahead.front().get(), out.picture);
        out.seconds = static_cast<double>(mDone) / mFps;
        const Rational timeBase = TimeBase();
        out.pts = std::llround(out.seconds * timeBase.den / timeBase.num);
        ++mDone;
        return true;
    }
    if (mLookahead.empty()) {
        FrameHandle frame(av_frame_alloc());
        if (!frame) throw Failure("out of memory for a frame");
        if (!nextAfterStart(frame)) {
            mEnded = true;
            return false;
        }
        mLookahead.push_back(std::move(frame));
    }
    const FrameHandle frame = std::move(mLookahead.front());
    mLookahead.pop_front();
    convert(frame.get(), out.picture);
    out.seconds = secondsOf(frame.get());
    if (mFirstPts == AV_NOPTS_VALUE) mFirstPts = frame->pts;
    out.pts = frame->pts - mFirstPts;
    if (mLastPts != AV_NOPTS_VALUE && out.pts <= mLastPts) out.pts = mLastPts + 1; // keep time moving forward
    mLastPts = out.pts;
    const int64_t duration = frame->pkt_duration;
    mLastEnd = out.seconds + (duration > 0 ? duration * av_q2d(mInput->streams[mStream]->time_base) : 1.0 / FrameRate());
    ++mDone;
    return true;
}

Size MediaSource::NativeSize() const
{
    AVStream* stream = mInput->streams[mStream];
    const AVRational aspect = av_guess_sample_aspect_ratio(mInput.get(), stream, nullptr);
    int width = stream->codecpar->width;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        width = static_cast<int>(std::lround(width * av_q2d(aspect)));
    if (mTurns % 2) return {stream->codecpar->height, width};
    return {width, stream->codecpar->height};
}

int MediaSource::ExpectedFrames() const
{
    if (mStill) return 0;
    const AVStream* stream = mInput->streams[mStream];
    double frames = static_cast<double>(stream->nb_frames);
    if (frames <= 0 && stream->duration != AV_NOPTS_VALUE)
        frames = stream->duration * av_q2d(stream->time_base) * FrameRate();
    else if (frames <= 0 && mInput->duration > 0)
        frames = static_cast<double>(mInput->duration) / AV_TIME_BASE * FrameRate();
    return static_cast<int>(std::clamp(std::lround(frames - mStart * FrameRate()), 0L, 100000000L));
}

Rational MediaSource::TimeBase() const
{
    if (mStill) return TimeBaseForRate(mFps);
    const AVRational timeBase = mInput->streams[mStream]->time_base;
    return {timeBase.num, timeBase.den};
}

double MediaSource::FrameRate() const
{
    if (mStill) return mFps;
    const AVRational rate = av_guess_frame_rate(mInput.get(), mInput->streams[mStream], nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : mFps;
}

void MediaSource::convert(const AVFrame* frame, Picture& picture)
{
    picture = Picture(mOutput.width, mOutput.height);
    const Size native = NativeSize();
    const double scale = std::min(static_cast<double>(mOutput.width) / native.width,
                                  static_cast<double>(mOutput.height) / native.height);
    const int width = std::clamp(static_cast<int>(std::lround(native.width * scale)), 1, mOutput.width);
    const int height = std::clamp(static_cast<int>(std::lround(native.height * scale)), 1, mOutput.height);
    // Scaled at the stored orientation, then turned upright.
    const int storedWidth = mTurns % 2 ? height : width, storedHeight = mTurns % 2 ? width : height;
    mScaler = sws_getCachedContext(mScaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   storedWidth, storedHeight, AV_PIX_FMT_RGBA,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!mScaler)
        throw Failure("cannot convert the pictures of input " + Name() + " (" +
                      av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)) + ")");
    sws_setColorspaceDetails(mScaler, sws_getCoefficients(frame->colorspace), frame->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // Rows bottom to top, as GL takes them: the picture's top row goes to the last row.
    const int stride = mOutput.width * 4;
    const int left = (mOutput.width - width) / 2, bottom = (mOutput.height - height) / 2;
    uint8_t* const top = &picture.rgba[(static_cast<size_t>(bottom + height - 1) * mOutput.width + left) * 4];
    if (mTurns == 0) {
        uint8_t* const target[4] = {top, nullptr, nullptr, nullptr};
        const int strides[4] = {-stride, 0, 0, 0};
        sws_scale(mScaler, frame->data, frame->linesize, 0, frame->height, target, strides);
    } else {
        mStored = Picture(storedWidth, storedHeight);
        uint8_t* const target[4] = {mStored.rgba.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {storedWidth * 4, 0, 0, 0};
        sws_scale(mScaler, frame->data, frame->linesize, 0, frame->height, target, strides);
        TurnPicture(mStored.rgba.data(), storedWidth, storedHeight, mTurns, top, -stride);
    }
    Premultiply(picture.rgba.data(), picture.pixels());
}

bool MediaSource::pictureFormat() const
{
    const std::string name = mInput->iformat->name;
    return name.rfind("image2", 0) == 0 || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

std::string MediaSource::Note() const
{
    if (!mStill || pictureFormat() || mInput->streams[mStream]->disposition & AV_DISPOSITION_ATTACHED_PIC) return "";
    return cover() ? "a video of one frame, held as a still for its sound" : "a video of one frame, held as a still";
}

// A still with a sound: a cover picture, or a video of a single frame.
bool MediaSource::cover() const
{
    if (!mStill) return false;
    for (unsigned i = 0; i < mInput->nb_streams; ++i)
        if (mInput->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
    return false;
}

double MediaSource::CoverSeconds() const
{
    if (!cover()) return 0.0;
    double length = mInput->duration > 0 ? static_cast<double>(mInput->duration) / AV_TIME_BASE : 0.0;
    for (unsigned i = 0; i < mInput->nb_streams; ++i) {
        const AVStream* stream = mInput->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream->duration > 0)
            length = std::max(length, stream->duration * av_q2d(stream->time_base));
    }
    // Read from a pipe, the input has no length, but the search for a second picture has
    // read the sound to its end.
    if (length <= 0.0 && mReader->SinglePass()) length = mReader->SoundEnd();
    return std::max(0.0, length - mStart);
}

AudioOrigin MediaSource::Audio() const
{
    // Read once, the input's sound comes on the pictures' pass, from the packets kept.
    const std::string path = mReader->SinglePass() ? "" : mPath;
    const std::shared_ptr<PacketReader> packets = mKeepSound ? mReader : nullptr;
    if (mReader->SinglePass() && !mKeepSound)
        return {"", 0.0, "no audio (the input is read once and its sound was not kept)", nullptr};
    if (cover()) return {path, mStart, "", packets};
    if (mStill || mInput->iformat->flags & AVFMT_NOFILE) return {"", 0.0, "no audio in the input", nullptr};
    const FrameHandle& first = mLookahead.front();
    return {path, first->pts * av_q2d(mInput->streams[mStream]->time_base), "", packets};
}

bool MediaSource::indexBehind() const
{
    // The first frame lies before where the reading of the header ended: seekable, the
    // reader goes back to it; read once, only while it is still in the read buffer.
    if (!mReader->SinglePass() || std::string(mInput->iformat->name).find("mp4") == std::string::npos) return false;
    const AVIndexEntry* first = avformat_index_get_entry(mInput->streams[mStream], 0);
    return first && first->pos < mHeaderEnd;
}

std::string MediaSource::Damage() const
{
    if (mStill) return "";
    std::string problems;
    const auto add = [&problems](const std::string& problem) {
        problems += (problems.empty() ? "" : ", ") + problem;
    };
    if (mDecodeErrors > 0)
        add(std::to_string(mDecodeErrors) + " decode error" + (mDecodeErrors == 1 ? "" : "s"));
    if (mReadError) add("a read error before its end");
    // Only a clip read to its end can be short: its last frame ends well before the
    // length the file gives its video (the file's frame count alone can be larger than
    // what is shown, as in clips cut without re-encoding). The container's length stands
    // in only when the video is all it holds: a longer sound would make it too long.
    const AVStream* stream = mInput->streams[mStream];
    double length = 0.0; // from the video's first frame
    if (mEnded && mInput->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            length = stream->duration * av_q2d(stream->time_base);
        } else if (mInput->nb_streams == 1 && mInput->duration > 0) {
            const double lead = mInput->start_time == AV_NOPTS_VALUE || mOrigin == AV_NOPTS_VALUE
                                    ? 0.0
                                    : mOrigin * av_q2d(stream->time_base) -
                                          static_cast<double>(mInput->start_time) / AV_TIME_BASE;
            length = static_cast<double>(mInput->duration) / AV_TIME_BASE - lead;
        }
    }
    const std::string gap = mEnded && IsFramePattern(mPath) ? sequenceGap() : "";
    if (!gap.empty()) add(gap);
    if (length > 0.0 && mLastEnd < length - std::max(2.0 / FrameRate(), 0.1)) {
        char text[128];
        if (stream->nb_frames > 0 && mStart <= 0.0)
            std::snprintf(text, sizeof(text), "it holds %lld frames but gave %lld",
                          static_cast<long long>(stream->nb_frames), static_cast<long long>(mDone));
        else
            std::snprintf(text, sizeof(text), "its video lasts %.2f s but its frames end at %.2f s", length, mLastEnd);
        add(text);
    }
    return problems.empty() ? "" : "input " + Name() + " is damaged: " + problems;
}

std::string MediaSource::sequenceGap() const
{
    // FFmpeg reads a sequence from its first number up to the first number missing; the
    // files after that gap are named here.
    const std::vector<long> numbers = FrameNumbersOnDisk(mPath);
    auto at = std::lower_bound(numbers.begin(), numbers.end(), std::max(mStartNumber, 0));
    if (at == numbers.end()) return "";
    while (at + 1 != numbers.end() && at[1] == at[0] + 1) ++at;
    if (at + 1 == numbers.end()) return "";
    const long after = at[1], count = numbers.end() - (at + 1);
    const std::string missing = at[0] + 1 == after - 1 ? "\"" + FramePath(mPath, at[0] + 1) + "\" is missing"
                                                       : "\"" + FramePath(mPath, at[0] + 1) + "\" to \"" +
                                                             FramePath(mPath, after - 1) + "\" are missing";
    return "the sequence stops at a gap: " + missing + ", so the " + std::to_string(count) + " file" +
           (count == 1 ? "" : "s") + " from \"" + FramePath(mPath, after) + "\" to \"" +
           FramePath(mPath, numbers.back()) + "\" were not rendered";
}

} // namespace render
