// Frames decoded on a thread of their own and handed over through a small queue, so the
// window never waits on a decoder. A clip plays in a loop on one unbroken host clock:
// after its last frame it starts again one frame period later (one on standard input
// cannot be read again: it ends). A source that fails (a
// camera unplugged, a clip gone) is reported once and opened again every second, while
// the window keeps its last picture.
#pragma once

#include "FrameSource.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace live {

struct FedFrame {
    render::Picture picture;  // premultiplied, rows bottom to top, at the output size
    double hostSeconds = 0.0; // the host time to send with it: the clip's time, looped on
    int clipFrame = 0;        // its number in the clip, from 1 (again after a loop or a restart)
};

class FrameFeed {
public:
    using Opener = std::function<std::unique_ptr<render::FrameSource>()>;

    // `source` is open already (so that opening errors stop the program at its start);
    // `reopen` opens it again for a loop, a restart or after a failure. `live`: a
    // camera, whose frames are never held back for a clock. `once`: a clip that cannot
    // be read again (standard input), played once, with no restart.
    FrameFeed(std::unique_ptr<render::FrameSource> source, Opener reopen, render::Size size, bool live,
              bool once = false);
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // The oldest waiting frame, without waiting; false when none is ready.
    bool TryTake(FedFrame& frame);
    // The host time of the oldest waiting frame; false when none is ready.
    bool PeekTime(double& hostSeconds);
    // A copy of the oldest waiting frame once the queue is full and the decoder idle;
    // false before that (--bench times the effect alone with nothing else running).
    bool CopyWhenFull(FedFrame& frame);

    void Restart();                        // from the clip's start; frames waiting are dropped
    void SetOutputSize(render::Size size); // frames waiting are dropped
    bool Live() const { return mLive; }
    double FrameRate() const { return mFrameRate; }
    std::string Problem() const; // what went wrong last, while it is not working; else empty
    // A clip played once has given its last frame, and it has been taken.
    bool Ended() const;

private:
    void run();

    Opener mReopen;
    const bool mLive;
    const bool mOnce;
    const double mFrameRate;
    std::unique_ptr<render::FrameSource> mFirst; // handed to the thread at its start

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<FedFrame> mQueue;
    render::Size mSize;
    bool mStop = false;
    int mRestarts = 0; // asked for; the thread compares with what it did
    int mResizes = 0;
    std::string mProblem;
    bool mEnded = false;
    std::thread mThread; // last: starts when everything above is ready
};

} // namespace live
