#include "FrameFeed.h"

#include "ToolError.h"

#include <chrono>
#include <cstdio>

namespace live {
namespace {

constexpr size_t kQueueDepth = 3;
constexpr auto kRetryAfter = std::chrono::seconds(1);

} // namespace

FrameFeed::FrameFeed(std::unique_ptr<render::FrameSource> source, Opener reopen, render::Size size, bool live)
    : mReopen(std::move(reopen)), mLive(live), mFrameRate(source->FrameRate()), mFirst(std::move(source)),
      mSize(size), mThread([this] { run(); })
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

void FrameFeed::Restart()
{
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

std::string FrameFeed::Problem() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mProblem;
}

// The decoder's loop: fill the queue, start the clip again at its end or when asked,
// open the source again after a failure.
void FrameFeed::run()
{
    std::unique_ptr<render::FrameSource> source = std::move(mFirst);
    int restartsDone = 0, resizesDone = -1;
    double offset = 0.0;   // host time of the current pass's clip time 0
    double lastHost = 0.0; // host time of the last frame handed over
    bool started = false;
    for (;;) {
        render::Size size;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [&] {
                return mStop || mQueue.size() < kQueueDepth || mRestarts != restartsDone || mResizes != resizesDone;
            });
            if (mStop) return;
            if (mRestarts != restartsDone) {
                restartsDone = mRestarts;
                source.reset();
            }
            size = mSize;
            if (mResizes != resizesDone && source) source->SetOutputSize(size);
            resizesDone = mResizes;
        }
        try {
            if (!source) {
                source = mReopen();
                source->SetOutputSize(size);
                offset = started ? lastHost + 1.0 / mFrameRate : 0.0;
            }
            render::SourceFrame frame;
            if (!source->Next(frame)) { // the clip's end: play it again
                source.reset();
                continue;
            }
            FedFrame fed{std::move(frame.picture), offset + frame.seconds};
            if (started && fed.hostSeconds <= lastHost) fed.hostSeconds = lastHost + 1.0 / mFrameRate;
            lastHost = fed.hostSeconds;
            started = true;
            std::lock_guard<std::mutex> lock(mMutex);
            if (mRestarts != restartsDone || mResizes != resizesDone) continue; // made for what was asked before
            if (!mProblem.empty()) std::fprintf(stderr, "vivor_live: the input is back\n");
            mProblem.clear();
            mQueue.push_back(std::move(fed));
        } catch (const std::exception& error) {
            source.reset();
            std::unique_lock<std::mutex> lock(mMutex);
            if (mProblem.empty())
                std::fprintf(stderr, "vivor_live: %s; keeping the last picture, trying again every second\n",
                             error.what());
            mProblem = error.what();
            mChanged.wait_for(lock, kRetryAfter, [&] { return mStop || mRestarts != restartsDone; });
            if (mStop) return;
        }
    }
}

} // namespace live
