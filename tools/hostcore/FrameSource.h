// Where the frames handed to the module come from: the built-in clip or a media file.
#pragma once

#include "Picture.h"
#include "Rational.h"

#include <cstdint>
#include <memory>
#include <string>

namespace render {

class PacketReader;

struct SourceFrame {
    Picture picture;      // premultiplied, rows bottom to top, at the output size
    double seconds = 0.0; // on the clip's timeline: the host time of this frame
    int64_t pts = 0;      // in TimeBase() units, counted from the first frame rendered
};

// Where the sound of a source comes from: a file, or the packets of an input read once
// kept as its pictures are read; and the container time (seconds) of the first frame
// rendered, which becomes time 0 of the output.
struct AudioOrigin {
    std::string path; // empty with no `packets`: there is no sound to keep
    double startSeconds = 0.0;
    std::string reason; // when there is no sound: why, for the summary
    std::shared_ptr<PacketReader> packets; // set: the sound's packets come from here, not from `path`
};

class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual std::string Name() const = 0;   // for messages: a file name or "the built-in clip"
    virtual Size NativeSize() const = 0;    // display size of the clip
    virtual void SetOutputSize(Size) = 0;   // before the first Next(); pictures are fitted into it
    virtual bool Next(SourceFrame&) = 0;    // false at the end. Throws a failure.
    virtual bool Endless() const = 0;       // a still or the built-in clip: runs for --frames
    virtual int ExpectedFrames() const = 0; // from --start to the end; 0 when unknown or endless
    virtual Rational TimeBase() const = 0;
    virtual double FrameRate() const = 0;
    // Before the first Next().
    virtual AudioOrigin Audio() const { return {"", 0.0, "no audio (the built-in clip has none)", nullptr}; }
    // A still with a sound track (an mp3's cover picture, a video of one frame with its
    // sound) is held for as long as the sound lasts from the start: its length in
    // seconds; 0 otherwise.
    virtual double CoverSeconds() const { return 0.0; }
    // Whether --fps sets this source's rate: a still, an image sequence, the built-in clip.
    virtual bool TakesFrameRate() const { return true; }
    // For the summary: how the source was taken when that is not plain ("a video of one
    // frame, held as a still"), or empty.
    virtual std::string Note() const { return ""; }
    // After the last Next(): what was wrong with the input (decode errors, frames missing
    // at the end) as a sentence, or empty.
    virtual std::string Damage() const { return ""; }
};

// The clip at `input`, or the built-in clip when it is empty; `fps` is the rate of stills,
// image sequences and the built-in clip; `startNumber` the first number of an image
// sequence, -1 to find it; `keepSound`: an input read once (standard input) keeps its
// sound for Audio(). Throws a failure.
std::unique_ptr<FrameSource> OpenSource(const std::string& input, double fps, double startSeconds,
                                        int startNumber = -1, bool keepSound = false);

// `requested`, or with 0 x 0 the input's size within 16 .. 8192, rounded down to even
// numbers when `even`. Throws a failure for an input without a size.
Size ChooseOutputSize(Size requested, bool even, const FrameSource& source);

// The time base 1/fps as an exact fraction for rates such as 30 or 29.97.
Rational TimeBaseForRate(double fps);

} // namespace render
