// An input's packets handed out stream by stream. A file's sound is read through a
// demuxer of its own, but an input that can be read only once, front to back (standard
// input, a named pipe), gives its sound on the same pass as its pictures: the packets of
// the streams kept for their readers wait in queues until each reader takes them.
#pragma once

#include "FFmpegHandles.h"

#include <deque>
#include <limits>
#include <map>
#include <memory>

namespace render {

class PacketReader {
public:
    explicit PacketReader(std::shared_ptr<AVFormatContext> input) : mInput(std::move(input)) { }

    AVFormatContext* Input() const { return mInput.get(); }
    // The input is read once: its position cannot go back.
    bool SinglePass() const;

    // Queues the packets of `stream` met while another stream is read, for its own reader.
    // Packets of streams not kept are dropped when another stream is read.
    void Keep(int stream);
    // Drops the packets of a kept `stream` that end before `seconds` of the container's
    // time, queued or to come: the sound before a start that a pipe must be read through.
    void DropBefore(int stream, double seconds);

    // The next packet of `stream` into `packet`: its queue's first, else read from the
    // input. Reading stops short, with AVERROR(EAGAIN), once a packet of another stream
    // has gone past `horizon` (container seconds): -infinity takes queued packets only.
    // Otherwise av_read_frame's result (AVERROR_EOF at the end). Sound packets that come
    // without a time stamp or length (the frames after the first of a .ts's PES packet,
    // read from a pipe) follow on from the one before, one codec frame long.
    int Read(int stream, AVPacket* packet, double horizon = std::numeric_limits<double>::infinity());
    // The first queued packet of `stream`, or null.
    const AVPacket* Front(int stream) const;
    // Container time (seconds) where the last sound packet read so far ends; 0 before any.
    double SoundEnd() const;

private:
    double seconds(const AVPacket* packet, bool end) const; // container time of its start or end
    void stamp(AVPacket* packet); // a sound packet without a time follows on from the one before

    struct Queue {
        std::deque<PacketHandle> packets;
        double dropBefore = -std::numeric_limits<double>::infinity();
    };
    std::map<int, int64_t> mSoundEnds; // per sound stream: where its last packet read ended
    std::shared_ptr<AVFormatContext> mInput;
    std::map<int, Queue> mQueues;
    double mReadUpTo = -std::numeric_limits<double>::infinity(); // latest start of a packet read from the input
};

} // namespace render
