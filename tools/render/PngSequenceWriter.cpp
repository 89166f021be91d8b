/*
 * Writes frames as numbered PNG files through a small pool of threads. Write() creates the pending
 * file on the caller's thread and queues a copy of the picture; workers take jobs from the queue,
 * encode them and fill the files. One mutex guards the queue, the busy count, the stop flag and
 * the first failure, and one condition variable signals every change to them. Finish() must come
 * after the last Write() and before Commit(), because it waits for the queue to drain and ends the
 * workers.
 */
#include "PngSequenceWriter.h"

#include "FramePattern.h"
#include "PngEncoder.h"
#include "ToolError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace render {
namespace {

// Workers: enough to keep ahead of the render at 1080p, leaving cores to the GL rasteriser.
int workerCount()
{
    // The core count may be reported as 0, which still gives one worker; 6 cores give 3, and 8 or
    // more give 4.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores / 2, 1u, 4u));
}

} // namespace

PngSequenceWriter::PngSequenceWriter(std::string pattern, int firstNumber, int width, int height, int compression,
                                     Overwrite overwrite)
    : mPattern(std::move(pattern)), mFirstNumber(firstNumber), mOverwrite(overwrite),
      mFolder(FramePath(mPattern, 0), overwrite)
{
    mFolder.Write("", 0); // the folder takes files
    PngEncoder check(width, height, compression); // an FFmpeg without PNG is said here, not on a worker
    const int workers = workerCount();
    // With 4 workers, 8 pictures can wait while 4 are being encoded.
    mMostJobs = 2 * static_cast<size_t>(workers);
    for (int i = 0; i < workers; ++i) mWorkers.emplace_back([=] { work(width, height, compression); });
}

PngSequenceWriter::~PngSequenceWriter() { stopWorkers(); }

// Runs from Finish() and again from the destructor, where joinable() makes the second pass do
// nothing. The flag is set under the lock so that a worker about to sleep cannot miss it.
void PngSequenceWriter::stopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    for (std::thread& worker : mWorkers)
        if (worker.joinable()) worker.join();
}

// Each worker has its own encoder. Exceptions are stored in mFailure, since one leaving a thread's
// function would end the process.
void PngSequenceWriter::work(int width, int height, int compression)
{
    std::unique_ptr<PngEncoder> encoder;
    try {
        encoder = std::make_unique<PngEncoder>(width, height, compression);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mFailure) mFailure = std::current_exception();
        mChanged.notify_all();
        return;
    }
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [&] { return !mJobs.empty() || mStopping; });
            // A stop request alone does not discard queued jobs: workers leave once the queue is
            // empty, or at once after a failure.
            if (mJobs.empty() || mFailure) return; // stopping, or a frame failed: the run fails
            job = std::move(mJobs.front());
            mJobs.pop_front();
            // Counted under the same lock as the removal, so Finish() never sees an empty queue
            // and no busy worker while a frame is still in hand.
            ++mBusy;
        }
        mChanged.notify_all();
        std::exception_ptr failure;
        try {
            Unpremultiply(job.picture.rgba.data(), job.picture.pixels());
            const std::vector<uint8_t> bytes = encoder->Encode(job.picture);
            job.file->Write(bytes.data(), bytes.size());
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            --mBusy;
            if (failure && !mFailure) mFailure = failure;
        }
        // Wakes everyone because workers, Write() and Finish() wait on the same variable for
        // different conditions.
        mChanged.notify_all();
    }
}

void PngSequenceWriter::rethrowFailure()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFailure) std::rethrow_exception(mFailure);
}

void PngSequenceWriter::Write(const Picture& premultiplied, int64_t)
{
    rethrowFailure();
    auto file = std::make_unique<PendingFile>(FramePath(mPattern, mFirstNumber + static_cast<long>(mFrames.size())),
                                              mOverwrite);
    // Stays valid as mFrames grows, since only the owning pointers move. The workers are joined
    // before mFrames is destroyed.
    PendingFile* const written = file.get();
    mFrames.push_back(std::move(file));
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The failure is part of the condition because workers quit after one, and a full queue
        // would then never shrink.
        mChanged.wait(lock, [&] { return mJobs.size() < mMostJobs || mFailure; });
        if (mFailure) std::rethrow_exception(mFailure);
        mJobs.push_back({premultiplied, written});
    }
    mChanged.notify_all();
}

void PngSequenceWriter::Finish()
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return (mJobs.empty() && mBusy == 0) || mFailure; });
    }
    // Joined before the failure is rethrown, so no worker is still writing a file when the caller
    // starts to clean up.
    stopWorkers();
    rethrowFailure();
}

void PngSequenceWriter::Commit()
{
    std::set<std::string> written;
    for (auto frame = mFrames.begin(); frame != mFrames.end(); ++frame) {
        try {
            (*frame)->Commit();
        } catch (...) {
            // All frames or none: the ones moved go back.
            while (frame != mFrames.begin()) (*--frame)->Revert();
            throw;
        }
        written.insert((*frame)->finalPath());
    }
    // Reached only when all new frames have their final names. If 10 older frames are replaced by
    // 6, numbers 7 to 10 are removed here.
    for (const std::string& stale : FramesOnDisk(mPattern))
        if (!written.count(stale) && std::remove(stale.c_str()) != 0)
            throw Failure("cannot remove the older frame \"" + stale + "\": " + std::strerror(errno));
}

std::string PngSequenceWriter::Keep()
{
    // A pattern none of whose frames exist: "f_%04d-kept.png", "f_%04d-kept2.png" ...
    std::string kept;
    for (int n = 1; n < 1000 && kept.empty(); ++n) {
        const std::string pattern = TaggedName(mPattern, n == 1 ? "kept" : "kept" + std::to_string(n));
        if (FramesOnDisk(pattern).empty()) kept = pattern;
    }
    // When all 999 tagged patterns already have frames, the first tag is used after all.
    if (kept.empty()) kept = TaggedName(mPattern, "kept");
    long number = mFirstNumber;
    for (const auto& frame : mFrames) frame->Keep(FramePath(kept, number++));
    return kept;
}

} // namespace render
