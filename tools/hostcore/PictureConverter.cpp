/*
 * Converts and scales through one swscale context, reused while sizes and formats stay the same
 * and freed with the converter.
 */
#include "PictureConverter.h"

#include "ToolError.h"

namespace render {

PictureConverter::~PictureConverter() { sws_freeContext(mScaler); }

void PictureConverter::Convert(const Picture& picture, AVFrame* target, bool bottomUp)
{
    mScaler = sws_getCachedContext(mScaler, picture.width, picture.height, AV_PIX_FMT_RGBA, target->width,
                                   target->height, static_cast<AVPixelFormat>(target->format),
                                   SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!mScaler)
        throw Failure("cannot convert pictures to " +
                      std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(target->format))));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // RGB comes in at full range and YUV goes out at limited range; 1 << 16 is a factor of 1.0.
    sws_setColorspaceDetails(mScaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    const int stride = picture.width * 4;
    const uint8_t* rows = picture.rgba.data();
    // Starting at the last row with a negative stride flips the picture without a copy.
    if (bottomUp) rows += static_cast<size_t>(picture.height - 1) * stride;
    const uint8_t* const source[4] = {rows, nullptr, nullptr, nullptr};
    const int strides[4] = {bottomUp ? -stride : stride, 0, 0, 0};
    // An encoder may still hold the frame's buffers, so they must not be overwritten in place.
    if (av_frame_make_writable(target) < 0) throw Failure("out of memory for a frame");
    sws_scale(mScaler, source, strides, 0, picture.height, target->data, target->linesize);
}

} // namespace render
