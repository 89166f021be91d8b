/*
 * Runs the same number of frames twice through one EffectHost, first with a plain texture copy and
 * then with the module, and prints the two speeds side by side. RunBench hands timeFrames a draw
 * callback for each run, and timeFrames opens a source of its own each time, so both runs start
 * from the first frame. Standard error is captured around the module's run alone: ParsePassTimes
 * takes the section times from that text, and what is left over goes back to standard error once
 * the progress display has finished.
 */
#include "Bench.h"

#include "EffectHost.h"
#include "Interrupt.h"
#include "ParameterBinding.h"
#include "PassTimes.h"
#include "PassthroughCopy.h"
#include "Progress.h"
#include "RenderInput.h"
#include "StderrCapture.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>

namespace render {
namespace {

// Both rates give 0 when nothing was timed, as after a one-frame run, so no caller divides by
// zero. 30 frames in 0.5 seconds give 60 fps and 16.67 ms a frame.
struct Timing {
    int frames = 0; // timed frames: all but the first, which creates the targets
    double seconds = 0.0;
    double fps() const { return seconds > 0.0 ? frames / seconds : 0.0; }
    double msPerFrame() const { return frames > 0 ? 1000.0 * seconds / frames : 0.0; }
};

using DrawFrame = std::function<void(int index, const SourceFrame&)>;

// `shown` is the number of frames the progress display has already counted in an earlier run. The
// source may end before `frames`, so the rates rest on the frames really drawn.
Timing timeFrames(const Options& options, Size size, int frames, EffectHost& host, Progress& progress, int shown,
                  const DrawFrame& draw)
{
    std::unique_ptr<FrameSource> source = OpenSource(options);
    source->SetOutputSize(size);
    SourceFrame frame;
    Timing timing;
    for (int i = 0; i < frames && source->Next(frame); ++i) {
        ThrowIfInterrupted();
        // The clock starts after Next() has returned, so reading the input is not timed; the
        // upload to the GPU is, in both runs alike.
        const auto start = std::chrono::steady_clock::now();
        host.Upload(frame.picture);
        draw(i, frame);
        glFinish(); // this frame's GPU work belongs to this frame
        if (i > 0) {
            timing.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++timing.frames;
        }
        progress.FrameDone(shown + i + 1);
    }
    return timing;
}

void printReport(const std::string& header, const Timing& effect, const Timing& passthrough, const PassTimes& passes)
{
    std::printf("%s\n", header.c_str());
    std::printf("  Vivor ERA    %8.1f fps %9.2f ms a frame\n", effect.fps(), effect.msPerFrame());
    std::printf("  passthrough  %8.1f fps %9.2f ms a frame\n", passthrough.fps(), passthrough.msPerFrame());
    // Left out when the passthrough has no time to divide by. 4 ms against 0.5 ms prints 8.0.
    if (passthrough.msPerFrame() > 0.0)
        std::printf("  Vivor ERA takes %.1f times as long as the passthrough\n",
                    effect.msPerFrame() / passthrough.msPerFrame());
    if (passes.printouts == 0) {
        std::printf("  No pass times: the module prints them every 30 frames; bench at least 31 frames\n");
        return;
    }
    std::printf("  GPU ms a frame by section (the module's printout, %d x 30 frames):\n   ", passes.printouts);
    for (const auto& [name, ms] : passes.sections) std::printf(" %s %.3f", name.c_str(), ms);
    std::printf("\n");
}

} // namespace

int RunBench(const Options& options)
{
    // Opened just for the output size and the input's name, and closed before the timed runs open
    // the input again.
    std::unique_ptr<FrameSource> probe = OpenSource(options);
    const Size size = ChooseOutputSize(options, *probe);
    const std::string inputName = probe->Name();
    probe.reset();
    const int frames = options.frames > 0 ? options.frames : kDefaultBenchFrames;
    EffectHost host(options.module);
    host.Instantiate(size);
    const ParameterPlan plan(host.Parameters(), options.sets, options.ramps, options.look);
    const PassthroughCopy copy;
    Progress progress(options.quiet, 2 * frames);

    const Timing passthrough = timeFrames(options, size, frames, host, progress, 0, [&](int, const SourceFrame&) {
        copy.Draw(host.InputTexture(), host.OutputFramebuffer());
    });
    StderrCapture capture; // the module prints its pass times on standard error
    const Timing effect = timeFrames(options, size, frames, host, progress, frames, [&](int i, const SourceFrame& f) {
        // The position runs from 0 on the first frame to 1 on the last: of 101 frames, index 50
        // gives 0.5. A single frame takes 0, as frames - 1 would divide by zero.
        plan.Apply(host, frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0);
        host.Process(f.seconds, options.bpm);
    });
    std::string otherLines;
    const PassTimes passes = ParsePassTimes(capture.Finish(), otherLines);
    progress.Finish();
    std::fputs(otherLines.c_str(), stderr);

    // glGetString may return null, which must not be streamed as a string.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::ostringstream header;
    header << "Bench: " << effect.frames + 1 << " frames of " << size.width << "x" << size.height << " from "
           << inputName << " on " << (renderer ? renderer : "an unknown GL")
           << " (the first frame of each is not timed)";
    printReport(header.str(), effect, passthrough, passes);
    return 0;
}

} // namespace render
