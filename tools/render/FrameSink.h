// Where rendered frames go: a video file or a PNG sequence. Frames arrive as the host
// reads them back (premultiplied, rows bottom to top) with their time stamps.
#pragma once

#include "Picture.h"
#include "Rational.h"

#include <cstdint>

namespace render {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Throws a failure.
    virtual void Write(const Picture& premultiplied, int64_t pts) = 0;
    // Completes the output and gives it its final name. Throws a failure.
    virtual void Finish() = 0;
};

} // namespace render
