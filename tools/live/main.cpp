// vivor_live: the Vivor ERA effect live in a window, on a camera, a looped clip or the
// built-in clip, with a panel of every parameter and what each pass costs. It drives the
// built module only through its exported entry point, as vivor_render does. See --help.
#include "CommandLine.h"
#include "LiveApp.h"
#include "LiveOptions.h"
#include "ToolError.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

int run(int argc, char** argv)
{
    const live::Options options = live::ParseCommandLine(argc, argv);
    if (options.help) {
        std::fputs(live::UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(render::VersionText("vivor_live").c_str(), stdout);
        return 0;
    }
    if (options.listParams) {
        render::PrintParameterList(options.module);
        return 0;
    }
    // The module reads the first two switches once, when it is loaded: the demo clock
    // makes the effect's time follow the host time, here the clip's; the pass times feed
    // the panel. The third, read when the instance is made, gives it the development
    // parameter Mask_View behind the panel's "Show mask".
    setenv("FX_DEMO_CLOCK", "1", 1);
    setenv("FX_PASS_TIMES", "1", 1);
    setenv("FX_MASK_VIEW", "1", 1);
    return live::RunLive(options);
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET); // FFmpeg's own messages would bury the one line that matters
    try {
        return run(argc, argv);
    } catch (const render::ToolError& error) {
        std::fprintf(stderr, "vivor_live: %s\n", error.what());
        return error.exitCode();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vivor_live: out of memory; try a smaller --size\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vivor_live: %s\n", error.what());
    }
    return render::kExitFailure;
}
