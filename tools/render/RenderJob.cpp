#include "RenderJob.h"

#include "EffectHost.h"
#include "Interrupt.h"
#include "ParameterBinding.h"
#include "Progress.h"
#include "RenderInput.h"
#include "RenderOutputs.h"
#include "ToolError.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace render {
namespace {

struct FrameCount {
    int limit = 0;    // frames to render at most; 0: to the end of the input
    int expected = 0; // frames the render will most likely have; 0 when unknown
};

FrameCount countFrames(const Options& options, const FrameSource& source)
{
    FrameCount count;
    // --duration cuts a clip by its time stamps, which a variable frame rate spaces
    // unevenly; at the source's rate it gives the count to expect, and the length of a
    // still or the built-in clip.
    const int inDuration =
        options.duration > 0.0 ? std::max(1, static_cast<int>(std::lround(options.duration * source.FrameRate()))) : 0;
    count.limit = options.frames > 0 ? options.frames : 0;
    // A sound's cover picture lasts as long as the sound.
    const int cover = static_cast<int>(std::ceil(source.CoverSeconds() * source.FrameRate() - 1e-6));
    if (source.Endless() && count.limit == 0)
        count.limit = inDuration > 0 ? inDuration : cover > 0 ? cover : kDefaultFrames;
    if (source.Endless() && inDuration > 0) count.limit = std::min(count.limit, inDuration);
    int length = source.Endless() ? 0 : source.ExpectedFrames();
    if (inDuration > 0 && !source.Endless()) length = length > 0 ? std::min(length, inDuration) : inDuration;
    count.expected = length == 0 ? count.limit : count.limit > 0 ? std::min(count.limit, length) : length;
    return count;
}

int renderFrames(const Options& options, FrameSource& source, EffectHost& host, const ParameterPlan& plan,
                 RenderOutputs& outputs, FrameCount count)
{
    Progress progress(options.quiet, count.expected);
    SourceFrame frame;
    Picture result;
    int done = 0;
    const Rational timeBase = source.TimeBase();
    const double halfFrame = 0.5 / source.FrameRate();
    while ((count.limit == 0 || done < count.limit) && source.Next(frame)) {
        ThrowIfInterrupted();
        // The first frame is rendered whatever the duration: -t shorter than a frame gives one.
        if (done > 0 && options.duration > 0.0 && frame.pts * timeBase.num / static_cast<double>(timeBase.den) >=
                                          options.duration - halfFrame)
            break;
        host.Upload(frame.picture);
        plan.Apply(host, count.expected > 1 ? static_cast<double>(done) / (count.expected - 1) : 0.0);
        host.Process(frame.seconds, options.bpm);
        host.ReadBack(result);
        outputs.Write(done, frame, result);
        progress.FrameDone(++done);
    }
    ThrowIfInterrupted();
    progress.Finish();
    if (done == 0) throw Failure("input " + source.Name() + " gave no frames to render");
    return done;
}

} // namespace

int RunRender(const Options& options)
{
    GuardOutputs(options);
    std::unique_ptr<FrameSource> source = OpenSource(options);
    CheckFrameRateApplies(options, *source);
    const Size size = ChooseOutputSize(options, *source);
    source->SetOutputSize(size);
    const FrameCount count = countFrames(options, *source);
    RenderOutputs outputs(options, size, *source, count.expected);
    EffectHost host(options.module);
    host.Instantiate(size);
    const ParameterPlan plan(host.Parameters(), options.sets, options.ramps, options.look);
    if (plan.HasRamps() && count.expected == 0)
        throw UsageError("--ramp needs --frames or -t here: the length of input " + source->Name() + " is not known");

    // The summary goes where it cannot mix into a video written to standard output.
    std::FILE* const report = options.output == kStdStream ? stderr : stdout;
    if (options.verbose) {
        std::fprintf(report, "parameters: %s\n", plan.Describe(host.Parameters()).c_str());
        if (!outputs.Description().empty()) std::fprintf(report, "codecs: %s\n", outputs.Description().c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    const int frames = renderFrames(options, *source, host, plan, outputs, count);
    outputs.Finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.verbose && !outputs.SheetFrames().empty())
        std::fprintf(report, "contact sheet: frames %s\n", outputs.SheetFrames().c_str());
    const std::string note = source->Note().empty() ? "" : " (" + source->Note() + ")";
    const std::string described = outputs.Description().empty() ? "" : " (" + outputs.Description() + ")";
    if (!options.quiet)
        std::fprintf(report, "Rendered %d frames of %dx%d from %s%s in %.1f s (%.1f fps): %s%s\n", frames, size.width,
                     size.height, source->Name().c_str(), note.c_str(), seconds, frames / seconds, outputs.Names().c_str(),
                     described.c_str());
    // A damaged input still gives what could be rendered, and says so.
    const std::string damage = source->Damage();
    if (damage.empty()) return 0;
    const std::string written = "the " + std::to_string(frames) + " frames rendered were written to " +
                                outputs.Names();
    if (options.allowErrors) {
        std::fprintf(stderr, "vivor_render: warning: %s; %s\n", damage.c_str(), written.c_str());
        return 0;
    }
    throw Failure(damage + "; " + written + " (--allow-errors exits 0 on this)");
}

} // namespace render
