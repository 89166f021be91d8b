// Everything a render writes: the video or PNG sequence of --out and the contact sheet of
// --sheet. All are opened before the first frame, so an unwritable place fails at once,
// and all get their final names only when every one of them is complete: a failure in
// any leaves none behind, and older files of those names untouched.
#pragma once

#include "ContactSheet.h"
#include "FrameSink.h"
#include "FrameSource.h"
#include "RenderOptions.h"

#include <memory>
#include <string>

namespace render {

// Throws a usage error for an output that exists without -y or that is the input, and a
// failure for one that cannot be replaced (see OutputGuard.h).
void GuardOutputs(const Options& options);

class RenderOutputs {
public:
    // `expectedFrames`: the render's length, 0 when not known. Throws a failure.
    RenderOutputs(const Options& options, Size size, const FrameSource& source, int expectedFrames);

    void Write(int frameIndex, const SourceFrame& input, const Picture& premultiplied);
    void Finish();
    std::string Names() const;       // for the summary
    std::string Description() const; // codecs and what became of the sound
    std::string SheetFrames() const;  // after Finish(): "1, 31, 60, 90", the sheet's frames; empty: no sheet

private:
    std::unique_ptr<FrameSink> mSink;
    std::unique_ptr<ContactSheet> mSheet;
    std::string mNames;
};

} // namespace render
