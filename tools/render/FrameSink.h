// Where rendered frames go: a video file or a PNG sequence. Frames arrive as the host
// reads them back (premultiplied, rows bottom to top) with their time stamps.
#pragma once

#include "Picture.h"
#include "Rational.h"

#include <cstdint>
#include <string>

namespace render {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Throws a failure.
    virtual void Write(const Picture& premultiplied, int64_t pts) = 0;
    // Completes the output under its temporary name. Throws a failure.
    virtual void Finish() = 0;
    // Gives the completed output its final name: all its files or, on a failure, none
    // (older ones as they were). Throws a failure.
    virtual void Commit() = 0;
    // After a Commit() that threw NameTaken, or none: keeps the completed output under
    // a free name beside its own and returns that name. Never throws.
    virtual std::string Keep() = 0;
    // What was written, e.g. the codecs, for the summary.
    virtual std::string Description() const = 0;
};

} // namespace render
