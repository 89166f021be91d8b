// A numbered PNG sequence (frame_0001.png, frame_0002.png ...) with straight alpha. Every
// frame is written under a temporary name; Commit() renames them all, so an unfinished
// run leaves no frames behind, and then removes the older frames of the same pattern
// that this render did not replace (-y), so the folder holds one sequence.
#pragma once

#include "FrameSink.h"
#include "PendingFile.h"
#include "PngEncoder.h"

#include <memory>
#include <string>
#include <vector>

namespace render {

class PngSequenceWriter : public FrameSink {
public:
    // `pattern` holds a frame number field (see FramePattern.h); the first frame is
    // numbered `firstNumber`. Throws a failure.
    PngSequenceWriter(std::string pattern, int firstNumber, int width, int height);

    void Write(const Picture& premultiplied, int64_t pts) override;
    void Finish() override { }
    void Commit() override;
    std::string Description() const override { return "PNG frames, no audio (a PNG sequence has no sound)"; }

private:
    std::string mPattern;
    int mFirstNumber;
    PendingFile mFolder; // goes last, taking the folders it made if they are empty
    PngEncoder mEncoder;
    std::vector<std::unique_ptr<PendingFile>> mFrames;
};

} // namespace render
