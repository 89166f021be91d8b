/*
 * Draws a one-line status on a private copy of the standard error descriptor. An mFd of -1 means
 * silent: FrameDone and Finish test it first, while draw relies on FrameDone having done so.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace render {

Progress::Progress(bool quiet, int expectedFrames)
    : mExpected(expectedFrames), mStart(std::chrono::steady_clock::now()), mLastDraw(mStart)
{
    if (!quiet && isatty(STDERR_FILENO)) mFd = dup(STDERR_FILENO);
}

Progress::~Progress()
{
    Finish();
    if (mFd >= 0) silence();
}

void Progress::FrameDone(int framesDone)
{
    const auto now = std::chrono::steady_clock::now();
    // mLastDraw starts equal to mStart, so a render shorter than 250 ms draws nothing.
    if (mFd < 0 || now - mLastDraw < std::chrono::milliseconds(250)) return;
    mLastDraw = now;
    draw(framesDone);
}

void Progress::draw(int framesDone)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    const double fps = seconds > 0.0 ? framesDone / seconds : 0.0;
    char line[128];
    int length = std::snprintf(line, sizeof(line), "\r\033[Kframe %d", framesDone);
    if (mExpected > 0) length += std::snprintf(line + length, sizeof(line) - length, "/%d", mExpected);
    length += std::snprintf(line + length, sizeof(line) - length, "  %.1f fps", fps);
    if (mExpected > framesDone && fps > 0.0) {
        // Adding 0.5 rounds to whole seconds: 900 frames left at 12 fps is 75 s, shown as 1:15.
        // The test above keeps fps from being a zero divisor.
        const int left = static_cast<int>((mExpected - framesDone) / fps + 0.5);
        length += std::snprintf(line + length, sizeof(line) - length, "  %d:%02d left", left / 60, left % 60);
    }
    if (write(mFd, line, static_cast<size_t>(length)) < 0) silence();
}

void Progress::Finish()
{
    if (mFd < 0) return;
    const char clear[] = "\r\033[K";
    if (write(mFd, clear, sizeof(clear) - 1) < 0) silence();
}

void Progress::silence()
{
    close(mFd);
    mFd = -1;
}

} // namespace render
