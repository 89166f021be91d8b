/*
 * Hands out one input's packets by stream: a reader gets what is queued for it, else the input is
 * read on, with packets of other kept streams queued and the rest dropped. The readers share one
 * read position, so a stream has to be kept before another is read past its packets. Sound times
 * are filled in as packets arrive, before any are queued or measured.
 */
#include "PacketReader.h"

#include <algorithm>

namespace render {

bool PacketReader::SinglePass() const { return mInput->pb && !(mInput->pb->seekable & AVIO_SEEKABLE_NORMAL); }

void PacketReader::Keep(int stream) { mQueues.try_emplace(stream); }

// Does nothing for a stream that was not kept first. A packet that ends exactly at the bound
// stays; one without any time counts as minus infinity and goes at any finite bound.
void PacketReader::DropBefore(int stream, double seconds)
{
    const auto queue = mQueues.find(stream);
    if (queue == mQueues.end()) return;
    queue->second.dropBefore = seconds;
    auto& packets = queue->second.packets;
    while (!packets.empty() && this->seconds(packets.front().get(), true) < seconds) packets.pop_front();
}

double PacketReader::seconds(const AVPacket* packet, bool end) const
{
    int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time == AV_NOPTS_VALUE) return -std::numeric_limits<double>::infinity();
    if (end) time += std::max<int64_t>(packet->duration, 0);
    return static_cast<double>(time) * av_q2d(mInput->streams[packet->stream_index]->time_base);
}

void PacketReader::stamp(AVPacket* packet)
{
    const AVStream* stream = mInput->streams[packet->stream_index];
    const AVCodecParameters* codec = stream->codecpar;
    // With 1024 samples a frame at 48000 Hz and a time base of 1/90000, a missing length becomes
    // 1920 ticks; after a packet at 0, an untimed one then starts at 1920.
    if (codec->codec_type != AVMEDIA_TYPE_AUDIO) return;
    // Those frames can come without a length too: the codec's frame has one.
    if (packet->duration <= 0 && codec->frame_size > 0 && codec->sample_rate > 0)
        packet->duration = av_rescale_q(codec->frame_size, AVRational{1, codec->sample_rate}, stream->time_base);
    const auto end = mSoundEnds.find(packet->stream_index);
    if (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE && end != mSoundEnds.end())
        packet->pts = packet->dts = end->second;
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time != AV_NOPTS_VALUE) mSoundEnds[packet->stream_index] = time + std::max<int64_t>(packet->duration, 0);
}

int PacketReader::Read(int stream, AVPacket* packet, double horizon)
{
    const auto own = mQueues.find(stream);
    if (own != mQueues.end() && !own->second.packets.empty()) {
        av_packet_move_ref(packet, own->second.packets.front().get());
        own->second.packets.pop_front();
        return 0;
    }
    for (;;) {
        // Only packets of other streams raise mReadUpTo. The one that passes the horizon is
        // already queued by this test, so stopping here loses nothing.
        if (mReadUpTo >= horizon) return AVERROR(EAGAIN);
        const int error = av_read_frame(mInput.get(), packet);
        if (error < 0) return error;
        stamp(packet);
        if (packet->stream_index == stream) return 0;
        mReadUpTo = std::max(mReadUpTo, seconds(packet, false));
        const auto other = mQueues.find(packet->stream_index);
        if (other != mQueues.end() && seconds(packet, true) >= other->second.dropBefore) {
            PacketHandle queued(av_packet_alloc());
            if (!queued) return AVERROR(ENOMEM);
            av_packet_move_ref(queued.get(), packet);
            other->second.packets.push_back(std::move(queued));
        }
        // Frees a dropped packet before the next read fills it again; after a move it is already
        // blank.
        av_packet_unref(packet);
    }
}

// The queue still owns the packet: the pointer holds only until Read() or DropBefore() removes it.
const AVPacket* PacketReader::Front(int stream) const
{
    const auto queue = mQueues.find(stream);
    return queue == mQueues.end() || queue->second.packets.empty() ? nullptr : queue->second.packets.front().get();
}

double PacketReader::SoundEnd() const
{
    double end = 0.0;
    // Streams may differ in time base, so ends are compared in seconds, not ticks.
    for (const auto& [stream, time] : mSoundEnds)
        end = std::max(end, static_cast<double>(time) * av_q2d(mInput->streams[stream]->time_base));
    return end;
}

} // namespace render
