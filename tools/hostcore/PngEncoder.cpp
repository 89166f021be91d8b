/*
 * Turns RGBA pictures of one fixed size into PNG bytes in memory. The constructor opens a codec
 * context that stays open, and each Encode() converts into the same frame and drains the same
 * packet, so calls on one encoder must not overlap.
 */
#include "PngEncoder.h"

#include "ToolError.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace render {

PngEncoder::PngEncoder(int width, int height, int compression)
{
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    mCodec.reset(png ? avcodec_alloc_context3(png) : nullptr);
    if (!mCodec) throw Failure("this FFmpeg build has no PNG encoder");
    mCodec->width = width;
    mCodec->height = height;
    mCodec->pix_fmt = AV_PIX_FMT_RGBA;
    mCodec->time_base = AVRational{1, 30};
    if (compression != kDefaultPngCompression) mCodec->compression_level = compression;
    // A private option of the PNG encoder, so it goes to priv_data, and before avcodec_open2(),
    // which reads it.
    av_opt_set(mCodec->priv_data, "pred", "none", 0);
    mFrame = AllocateFrame(AV_PIX_FMT_RGBA, width, height);
    mPacket.reset(av_packet_alloc());
    const int error = avcodec_open2(mCodec.get(), png, nullptr);
    if (error < 0 || !mFrame || !mPacket) throw Failure("cannot start the PNG encoder: " + AvErrorText(error));
}

std::vector<uint8_t> PngEncoder::Encode(const Picture& picture, bool bottomUp)
{
    mConverter.Convert(picture, mFrame.get(), bottomUp);
    int error = avcodec_send_frame(mCodec.get(), mFrame.get());
    // Each PNG stands alone, so one frame sent gives its packet at once, with no flush that would
    // end the encoder's use.
    if (error >= 0) error = avcodec_receive_packet(mCodec.get(), mPacket.get());
    if (error < 0) throw Failure("PNG encoding failed: " + AvErrorText(error));
    // Copied out first: the unref below lets go of the buffer that data points into.
    std::vector<uint8_t> bytes(mPacket->data, mPacket->data + mPacket->size);
    av_packet_unref(mPacket.get());
    return bytes;
}

} // namespace render
