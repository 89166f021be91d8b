// A numbered PNG sequence (frame_0001.png, frame_0002.png ...) with straight alpha. Every
// frame is written under a temporary name; Commit() renames them all, so an unfinished
// run leaves no frames behind, and then removes the older frames of the same pattern
// that this render did not replace (-y), so the folder holds one sequence.
// Frames are encoded and written on worker threads while the next ones render, a few
// at a time, so that compression does not hold the render back.
#pragma once

#include "FrameSink.h"
#include "PendingFile.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace render {

class PngSequenceWriter : public FrameSink {
public:
    // `pattern` holds a frame number field (see FramePattern.h); the first frame is
    // numbered `firstNumber`; `compression` as PngEncoder takes it. Throws a failure.
    PngSequenceWriter(std::string pattern, int firstNumber, int width, int height, int compression,
                      Overwrite overwrite);
    ~PngSequenceWriter() override;

    // Hands the frame to a worker; throws the failure of an earlier frame's writing.
    void Write(const Picture& premultiplied, int64_t pts) override;
    // Waits for every frame to be written. Throws a failure.
    void Finish() override;
    void Commit() override;
    std::string Keep() override;
    std::string Description() const override { return "PNG frames, no audio (a PNG sequence has no sound)"; }

private:
    struct Job {
        Picture picture; // premultiplied, rows bottom to top
        PendingFile* file;
    };
    void work(int width, int height, int compression);
    void stopWorkers();
    void rethrowFailure();

    std::string mPattern;
    int mFirstNumber;
    Overwrite mOverwrite;
    PendingFile mFolder; // goes last, taking the folders it made if they are empty
    std::vector<std::unique_ptr<PendingFile>> mFrames;

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Job> mJobs;
    size_t mMostJobs = 1; // queued at most: bounds the memory held
    int mBusy = 0;        // jobs taken and not yet done
    bool mStopping = false;
    std::exception_ptr mFailure; // the first frame that could not be written
    std::vector<std::thread> mWorkers;
};

} // namespace render
