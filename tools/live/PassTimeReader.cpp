/*
 * Swaps standard error for a pipe and sorts what comes through it on a thread. The constructor
 * sets up the descriptors before it starts that thread, which parses line by line and stores the
 * newest result under the mutex that Latest() also takes. The destructor restores standard error
 * before the join, since the thread ends only when its read does.
 */
#include "PassTimeReader.h"

#include "ToolError.h"

#include <cstdio>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace live {

PassTimeReader::PassTimeReader()
{
    int ends[2];
    std::fflush(stderr);
    if (pipe(ends) != 0) throw render::Failure("cannot read the module's pass times: no pipe");
    mSaved = dup(STDERR_FILENO);
    if (mSaved < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
        close(ends[0]);
        close(ends[1]);
        if (mSaved >= 0) close(mSaved);
        throw render::Failure("cannot read the module's pass times: standard error cannot be redirected");
    }
    // Descriptor 2 now serves as the write end. If this one stayed open too, read() would not see
    // the end of the pipe and the destructor's join would hang.
    close(ends[1]);
    mReadEnd = ends[0];
    mThread = std::thread([this] { run(); });
}

PassTimeReader::~PassTimeReader()
{
    // Standard error back in place closes the pipe's last write end: the reader sees the end.
    std::fflush(stderr);
    dup2(mSaved, STDERR_FILENO);
    mThread.join();
    close(mSaved);
    close(mReadEnd);
}

render::PassTimes PassTimeReader::Latest() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLatest;
}

void PassTimeReader::run()
{
    pthread_setname_np(pthread_self(), "pass times");
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = read(mReadEnd, buffer, sizeof(buffer))) > 0;) {
        pending.append(buffer, static_cast<size_t>(n));
        // Only whole lines are parsed; a piece without its newline waits in pending for a later
        // read.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string otherLines;
            const render::PassTimes times = render::ParsePassTimes(pending.substr(0, end + 1), otherLines);
            pending.erase(0, end + 1);
            if (!otherLines.empty()) {
                [[maybe_unused]] const ssize_t written = write(mSaved, otherLines.data(), otherLines.size());
            }
            if (times.printouts == 0) continue;
            std::lock_guard<std::mutex> lock(mMutex);
            // The new result replaces the old one, but the total carries on: 4 before gives 5 now.
            const int before = mLatest.printouts;
            mLatest = times;
            mLatest.printouts = before + 1;
        }
    }
}

} // namespace live
