// Collects what is written to standard error (file descriptor 2) while it lives, such as
// the module's pass-time printout, into a temporary file; Finish() restores the stream
// and returns the text.
#pragma once

#include <cstdio>
#include <string>

namespace render {

class StderrCapture {
public:
    StderrCapture(); // throws a failure when no temporary file can be made
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Finish();

private:
    void restore();

    std::FILE* mFile = nullptr;
    int mSaved = -1;
};

} // namespace render
