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
    count.limit = options.frames > 0 ? options.frames : source.Endless() ? kDefaultFrames : 0;
    const int length = source.ExpectedFrames();
    if (source.Endless() || length == 0)
        count.expected = count.limit;
    else
        count.expected = count.limit > 0 ? std::min(count.limit, length) : length;
    return count;
}

int renderFrames(const Options& options, FrameSource& source, EffectHost& host, const ParameterPlan& plan,
                 RenderOutputs& outputs, FrameCount count)
{
    Progress progress(options.quiet, count.expected);
    SourceFrame frame;
    Picture result;
    int done = 0;
    while ((count.limit == 0 || done < count.limit) && source.Next(frame)) {
        ThrowIfInterrupted();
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
    std::unique_ptr<FrameSource> source = OpenSource(options);
    const Size size = ChooseOutputSize(options, *source);
    source->SetOutputSize(size);
    const FrameCount count = countFrames(options, *source);
    RenderOutputs outputs(options, size, *source);
    EffectHost host(options.module);
    host.Instantiate(size);
    const ParameterPlan plan(host.Parameters(), options.sets, options.ramps, options.look);
    if (plan.HasRamps() && count.expected == 0)
        throw UsageError("--ramp needs --frames here: the length of input " + source->Name() + " is not known");

    const auto start = std::chrono::steady_clock::now();
    const int frames = renderFrames(options, *source, host, plan, outputs, count);
    outputs.Finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!options.quiet)
        std::printf("Rendered %d frames of %dx%d from %s in %.1f s (%.1f fps): %s\n", frames, size.width, size.height,
                    source->Name().c_str(), seconds, frames / seconds, outputs.Names().c_str());
    return 0;
}

int ListParameters(const Options& options)
{
    EffectHost host(options.module);
    host.Instantiate({64, 64});
    tools::PrintParameterTable(stdout, host.Parameters());
    return 0;
}

} // namespace render
