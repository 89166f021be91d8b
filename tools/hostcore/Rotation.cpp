#include "Rotation.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>

namespace render {

int UprightQuarterTurns(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    // The matrix turns counterclockwise; showing it upright turns the picture clockwise.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(degrees)) return 0;
    const long turns = std::lround(degrees / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

void TurnPicture(const uint8_t* from, int width, int height, int turns, uint8_t* to, int toStride)
{
    // Shown size: the stored one, its sides swapped for a quarter or three-quarter turn.
    const int shownWidth = turns % 2 ? height : width;
    const int shownHeight = turns % 2 ? width : height;
    for (int y = 0; y < shownHeight; ++y) {
        uint8_t* row = to + static_cast<std::ptrdiff_t>(y) * toStride;
        for (int x = 0; x < shownWidth; ++x) {
            int sx = x, sy = y;
            if (turns == 1) sx = y, sy = height - 1 - x;
            if (turns == 2) sx = width - 1 - x, sy = height - 1 - y;
            if (turns == 3) sx = width - 1 - y, sy = x;
            std::memcpy(row + x * 4, from + (static_cast<size_t>(sy) * width + sx) * 4, 4);
        }
    }
}

} // namespace render
