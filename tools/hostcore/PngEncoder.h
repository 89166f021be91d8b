// Compressed PNG pictures through FFmpeg's PNG encoder, with straight alpha as PNG holds it.
#pragma once

#include "FFmpegHandles.h"
#include "Picture.h"
#include "PictureConverter.h"

#include <cstdint>
#include <vector>

namespace render {

// zlib's level 0 (stored) .. 9 (smallest), with no row filter, as ffmpeg writes PNGs by
// default: the best filter for each row ("mixed") made rendered frames no smaller and
// the encoder ten times slower. The default is zlib's own level (6).
constexpr int kDefaultPngCompression = -1;

class PngEncoder {
public:
    // `compression`: kDefaultPngCompression or 0 .. 9. Throws a failure when this FFmpeg
    // build has no PNG encoder.
    PngEncoder(int width, int height, int compression = kDefaultPngCompression);

    // The PNG file bytes of `picture` (straight alpha, `bottomUp` as the converter takes it).
    std::vector<uint8_t> Encode(const Picture& picture, bool bottomUp = true);

private:
    CodecHandle mCodec;
    FrameHandle mFrame;
    PacketHandle mPacket;
    PictureConverter mConverter;
};

} // namespace render
