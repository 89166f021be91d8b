// Converts the tool's pictures (RGBA8, rows bottom to top as GL reads them) into FFmpeg
// frames of any pixel format and size, upright; colour goes to YUV with BT.709.
#pragma once

#include "FFmpegHandles.h"
#include "Picture.h"

namespace render {

class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Fills `target`, a frame with its format, size and buffers set. `bottomUp` false for
    // a picture whose rows already run top to bottom. Throws a failure.
    void Convert(const Picture& picture, AVFrame* target, bool bottomUp = true);

private:
    SwsContext* mScaler = nullptr;
};

} // namespace render
