// The module's pass times while it runs: with FX_PASS_TIMES set when it loads, the module
// prints the GPU milliseconds of its frame sections on standard error every 30 frames
// (the numbers vivor_render --bench averages). Standard error goes through a pipe read on
// a thread of its own; pass-time lines are kept, every other line goes on to the real
// standard error.
#pragma once

#include "PassTimes.h"

#include <mutex>
#include <thread>

namespace live {

class PassTimeReader {
public:
    PassTimeReader();  // throws a failure when no pipe can be made
    ~PassTimeReader(); // standard error as it was
    PassTimeReader(const PassTimeReader&) = delete;
    PassTimeReader& operator=(const PassTimeReader&) = delete;

    // The newest printout (printouts counts them all so far).
    render::PassTimes Latest() const;

private:
    void run();

    int mSaved = -1; // the real standard error
    int mReadEnd = -1;
    mutable std::mutex mMutex;
    render::PassTimes mLatest;
    std::thread mThread;
};

} // namespace live
