// The input's sound carried into a video output, trimmed to the frames rendered: its
// packets copied when the output's container holds the codec, otherwise decoded,
// converted with libswresample and encoded (AAC in .mp4, PCM in .mov, Opus in .webm).
// It reads the input file through a demuxer of its own, so the video side is untouched;
// an input read once gives the sound's packets as the pictures are read, and they are
// written as they come.
#pragma once

#include "FFmpegHandles.h"
#include "FrameSource.h"
#include "PacketReader.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>
#include <vector>

namespace render {

class AudioPassthrough {
public:
    // Adds every audio stream of the input to `output`, in the input's order, before its
    // header is written: each copied when `mayCopy` and the container takes the codec,
    // encoded otherwise. None when the input has no sound; `note` then says so. Throws a
    // failure.
    static std::vector<std::unique_ptr<AudioPassthrough>> Open(const AudioOrigin& origin, AVFormatContext* output,
                                                               bool mayCopy, std::string& note);
    ~AudioPassthrough();

    // Writes the sound up to `seconds` of the output. Throws a failure.
    void WriteUntil(double seconds);
    // Writes the rest up to the output's end, `endSeconds`. Throws a failure.
    void Finish(double endSeconds);
    std::string Description() const; // "audio aac copied", "audio pcm_s16le encoded as aac"
    bool Copies() const { return mCopy; }

private:
    AudioPassthrough(std::shared_ptr<PacketReader> input, bool shared, int stream, double startSeconds,
                     AVFormatContext* output, bool mayCopy);
    const AVStream* inputStream() const { return mInput->Input()->streams[mStream]; }
    void seekToStart(); // the first packet at or before the start into mPacket, where it can be found
    void openEncoder();
    // The next packet of the stream into mPacket; false at the end, or shared, when the
    // pictures have not been read that far yet.
    bool readPacket();
    double packetSeconds() const;       // output time of mPacket's start
    void copyPacket();
    void decodePacket(bool flush);      // into the FIFO
    void queueFrame(const AVFrame* frame);
    void encodeFrom(int64_t untilSample, bool last);
    void writeEncoded();
    void write(AVPacket* packet);
    void writeUntil(double seconds, bool finish);

    std::shared_ptr<PacketReader> mInput;
    bool mShared; // the input is read once, its packets shared with the pictures
    double mHorizon = 0.0; // shared: how far the input may be read on for the sound (container seconds)
    int mStream;
    double mStart;
    AVFormatContext* mOutput;
    AVStream* mOut = nullptr;
    PacketHandle mPacket;  // read from the input
    bool mPending = false; // mPacket holds a packet read but not yet used
    bool mEnded = false;
    bool mCopy = true;
    // The encoding path.
    CodecHandle mDecoder;
    CodecHandle mEncoder;
    SwrContext* mResampler = nullptr;
    AVAudioFifo* mFifo = nullptr;
    FrameHandle mDecoded;
    PacketHandle mEncoded; // from the encoder
    bool mStarted = false;     // the first decoded samples are placed
    int64_t mNextSample = 0;   // output sample of the next converted sample; below 0 before the start
    int64_t mEncodedUntil = 0; // output samples handed to the encoder
};

} // namespace render
