#include "FrameFeed.h"

#include "ToolError.h"

#include <chrono>
#include <cstdio>
#include <pthread.h>

namespace live {
namespace {

constexpr size_t kQueueDepth = 3;
constexpr auto kRetryAfter = std::chrono::seconds(1);

} // namespace

FrameFeed::FrameFeed(std::unique_ptr<render::FrameSource> source, Opener reopen, render::Size size, bool live,
                     bool once)
    : mReopen(std::move(reopen)),
      mLive(live),
      mOnce(once),
      mFrameRate(source->FrameRate()),
      mFirst(std::move(source)),
      mSize(size),
      mThread([this] { run(); })
{ }

FrameFeed::~FrameFeed()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mChanged.notify_all();
    mThread.join();
}

bool FrameFeed::TryTake(FedFrame& frame)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mQueue.empty()) return false;
    frame = std::move(mQueue.front());
    mQueue.pop_front();
    mChanged.notify_all();
    return true;
}

bool FrameFeed::PeekTime(double& hostSeconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mQueue.empty()) return false;
    hostSeconds = mQueue.front().hostSeconds;
    return true;
}

bool FrameFeed::CopyWhenFull(FedFrame& frame)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mQueue.size() < kQueueDepth) return false;
    frame = mQueue.front();
    return true;
}

void FrameFeed::Restart()
{
    if (mOnce) return; // nothing to read it from again
    std::lock_guard<std::mutex> lock(mMutex);
    ++mRestarts;
    mQueue.clear();
    mChanged.notify_all();
}

void FrameFeed::SetOutputSize(render::Size size)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSize = size;
    ++mResizes;
    mQueue.clear();
    mChanged.notify_all();
}

bool FrameFeed::Ended() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEnded && mQueue.empty();
}

std::string FrameFeed::Problem() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mProblem;
}

// The decoder's loop: fill the queue, start the clip again at its end or when asked,
// hold the last picture (one frame period apart) while the input is gone and open it
// again every second.
void FrameFeed::run()
{
    pthread_setname_np(pthread_self(), "decoder"); // as profilers and debuggers list it
    std::unique_ptr<render::FrameSource> source = std::move(mFirst);
    const double period = 1.0 / mFrameRate;
    int restartsDone = 0, resizesDone = -1;
    double offset = 0.0;   // host time of the current pass's clip time 0
    double lastHost = 0.0; // host time of the last frame handed over
    bool started = false;
    render::Picture last; // held while the input is gone
    int lastClipFrame = 0, clipFrames = 0;
    std::chrono::steady_clock::time_point retry{};
    for (;;) {
        render::Size size;
        bool holding = false;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [&] {
                return mStop || mQueue.size() < kQueueDepth || mRestarts != restartsDone || mResizes != resizesDone;
            });
            if (mStop) return;
            if (mRestarts != restartsDone) {
                restartsDone = mRestarts;
                source.reset();
                retry = {};
            }
            size = mSize;
            if (mResizes != resizesDone && source) source->SetOutputSize(size);
            resizesDone = mResizes;
            holding = !source && !mProblem.empty() && std::chrono::steady_clock::now() < retry;
            if (holding) {
                mChanged.wait_for(lock, std::chrono::duration<double>(period), [&] { return mStop; });
                if (mStop) return;
                if (started && mQueue.size() < kQueueDepth) {
                    lastHost += period;
                    mQueue.push_back({last, lastHost, lastClipFrame});
                }
                continue;
            }
        }
        try {
            if (!source) {
                source = mReopen();
                source->SetOutputSize(size);
                clipFrames = 0;
                offset = started ? lastHost + period : 0.0;
            }
            render::SourceFrame frame;
            if (!source->Next(frame)) {
                // A camera has no end: its stream ends when it is unplugged (a read error)
                // or its feed stops, and it is lost like an input that cannot be opened.
                if (mLive) throw render::Failure("the camera " + source->Name() + " stopped sending pictures");
                if (mOnce) {
                    std::unique_lock<std::mutex> lock(mMutex);
                    mEnded = true;
                    mChanged.wait(lock, [&] { return mStop; });
                    return;
                }
                source.reset(); // the clip's end: play it again
                continue;
            }
            FedFrame fed{std::move(frame.picture), offset + frame.seconds, ++clipFrames};
            if (started && fed.hostSeconds <= lastHost) fed.hostSeconds = lastHost + period;
            std::lock_guard<std::mutex> lock(mMutex);
            if (mRestarts != restartsDone || mResizes != resizesDone) continue; // made for what was asked before
            if (!mProblem.empty()) std::fprintf(stderr, "vivor_live: the input is back\n");
            mProblem.clear();
            lastHost = fed.hostSeconds;
            started = true;
            last = fed.picture;
            lastClipFrame = fed.clipFrame;
            mQueue.push_back(std::move(fed));
        } catch (const std::exception& error) {
            source.reset();
            std::lock_guard<std::mutex> lock(mMutex);
            if (mProblem.empty())
                std::fprintf(stderr, "vivor_live: %s; keeping the last picture, trying again every second\n",
                             error.what());
            mProblem = error.what();
            retry = std::chrono::steady_clock::now() + kRetryAfter;
        }
    }
}

} // namespace live
