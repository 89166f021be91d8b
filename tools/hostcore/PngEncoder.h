// Compressed PNG pictures through FFmpeg's PNG encoder, with straight alpha as PNG holds it.
#pragma once

#include "FFmpegHandles.h"
#include "Picture.h"
#include "PictureConverter.h"

#include <cstdint>
#include <vector>

namespace render {

class PngEncoder {
public:
    // Throws a failure when this FFmpeg build has no PNG encoder.
    PngEncoder(int width, int height);

    // The PNG file bytes of `picture` (straight alpha, `bottomUp` as the converter takes it).
    std::vector<uint8_t> Encode(const Picture& picture, bool bottomUp = true);

private:
    CodecHandle mCodec;
    FrameHandle mFrame;
    PacketHandle mPacket;
    PictureConverter mConverter;
};

} // namespace render
