// The display rotation of phone clips: a stored picture and the matrix that says how to
// turn it for showing. Pictures are turned upright before the effect sees them, so the
// person stands up for the mask and the body analysis.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

namespace render {

// Clockwise quarter turns (0 to 3) that show the stream's pictures upright, read from its
// display matrix as FFmpeg's own tools read it; 0 without one.
int UprightQuarterTurns(const AVStream* stream);

// Copies the `width` x `height` RGBA picture `from` (rows top to bottom) turned clockwise
// by `turns` quarter turns into `to`, whose rows (top to bottom) start `toStride` bytes
// apart; a negative stride writes the rows upwards.
void TurnPicture(const uint8_t* from, int width, int height, int turns, uint8_t* to, int toStride);

} // namespace render
