/*
 * Sends standard error to a temporary file at descriptor level, so direct writes are caught as
 * well as stdio output, until Finish or the destructor restores it.
 */
#include "StderrCapture.h"

#include "ToolError.h"

#include <unistd.h>

namespace render {

StderrCapture::StderrCapture()
{
    mFile = std::tmpfile();
    std::fflush(stderr);
    mSaved = mFile ? dup(STDERR_FILENO) : -1;
    if (mSaved < 0 || dup2(fileno(mFile), STDERR_FILENO) < 0) {
        if (mSaved >= 0) close(mSaved);
        if (mFile) std::fclose(mFile);
        throw Failure("cannot capture the module's pass times: no temporary file");
    }
}

StderrCapture::~StderrCapture()
{
    restore();
    if (mFile) std::fclose(mFile);
}

void StderrCapture::restore()
{
    // Makes the destructor's call harmless after Finish.
    if (mSaved < 0) return;
    // Text still buffered belongs to the capture and must be flushed before the descriptor changes
    // back.
    std::fflush(stderr);
    dup2(mSaved, STDERR_FILENO);
    close(mSaved);
    mSaved = -1;
}

std::string StderrCapture::Finish()
{
    restore();
    std::string text;
    std::rewind(mFile);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), mFile)) > 0;) text.append(buffer, n);
    return text;
}

} // namespace render
