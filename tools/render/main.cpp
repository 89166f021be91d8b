// vivor_render: renders the Vivor ERA effect over a clip, or the built-in one, into a
// video, a PNG sequence and a contact sheet. It drives the built module only through its
// exported entry point, in a headless GL context, exactly as a host does. See --help.
#include "Bench.h"
#include "Interrupt.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "ToolError.h"
#include "VivorVersion.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

int run(int argc, char** argv)
{
    const render::Options options = render::ParseCommandLine(argc, argv);
    if (options.help) {
        std::fputs(render::UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vivor_render " VIVOR_VERSION_STRING ", a host for the Vivor ERA module; FFmpeg %s (libavformat %s, libavcodec %s)\n",
                    av_version_info(), AV_STRINGIFY(LIBAVFORMAT_VERSION), AV_STRINGIFY(LIBAVCODEC_VERSION));
        return 0;
    }
    render::InstallInterruptHandlers();
    // The module reads both switches once, when it is loaded: the demo clock makes the
    // effect's time follow the host time, here the clip's; the pass times feed --bench.
    if (options.wallClock)
        unsetenv("FX_DEMO_CLOCK");
    else
        setenv("FX_DEMO_CLOCK", "1", 1);
    if (options.bench) setenv("FX_PASS_TIMES", "1", 1);

    if (options.listParams) return render::ListParameters(options);
    if (options.bench) return render::RunBench(options);
    return render::RunRender(options);
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET); // FFmpeg's own messages would bury the one line that matters
    try {
        return run(argc, argv);
    } catch (const render::Interrupted& interrupted) {
        std::fprintf(stderr, "vivor_render: %s\n", interrupted.what());
        render::ReraiseSignal(interrupted.signalNumber());
    } catch (const render::ToolError& error) {
        std::fprintf(stderr, "vivor_render: %s\n", error.what());
        return error.exitCode();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vivor_render: out of memory; try a smaller --size\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vivor_render: %s\n", error.what());
    }
    return render::kExitFailure;
}
