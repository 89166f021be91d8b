// The progress line of a long render: frame, frames per second and time left, redrawn in
// place a few times a second. Silent when standard error is not a terminal or --quiet.
#pragma once

#include <chrono>

namespace render {

class Progress {
public:
    // `expectedFrames` 0 when the length is not known. Reads whether standard error is a
    // terminal now, before anything may redirect it.
    Progress(bool quiet, int expectedFrames);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void FrameDone(int framesDone);
    void Finish(); // clears the line

private:
    void draw(int framesDone);
    void silence(); // a terminal that cannot be written to gets no more lines

    int mFd = -1; // a copy of the terminal's descriptor; -1 when silent
    int mExpected;
    std::chrono::steady_clock::time_point mStart;
    std::chrono::steady_clock::time_point mLastDraw;
};

} // namespace render
