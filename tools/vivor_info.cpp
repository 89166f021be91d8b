// Loads the built module the way a host does and prints its plugin information and its
// parameter table, all read through plugMain (display names from a live instance, when a
// headless GL context can be had).
#include "CommandLine.h"
#include "EglContext.h"
#include "TestHost.h"
#include "ToolError.h"
#include "common/ParameterTable.h"

#include <cstdio>
#include <string>

namespace {

void printInformation(const testsupport::Host& host, const PluginInfoStruct& info,
                      const PluginExtendedInfoStruct& extended)
{
    // The precisions cap how much is read, so the name and ID print correctly even when they fill
    // their arrays with no terminating zero.
    std::printf("Plugin      %.16s (%.4s)\n", info.PluginName, info.PluginUniqueID);
    std::printf("FFGL API    %u.%u, type %u, version %u.%u\n", info.APIMajorVersion, info.APIMinorVersion,
                info.PluginType, extended.PluginMajorVersion, extended.PluginMinorVersion);
    std::printf("Inputs      %u..%u\n", host.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES),
                host.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES));
}

const char kUsage[] = R"(usage: vivor_info [--module] [MODULE]

Loads the Vivor ERA module (MODULE, or the one this build made) as a host does and prints
its plugin information and its parameter table, all read through its entry point. A
MODULE without a folder is the file of that name in the current folder; -- ends the
options (vivor_info -- -odd-name.so).

  --module PATH         the module to load, as MODULE
  -h, --help            this text
  --version             print the version and the FFmpeg libraries of the tools

Exit codes: 0 done, 1 the module could not be loaded or did not answer, 2 bad command line.
)";

} // namespace

// Parses the whole command line before acting on it, then loads the module, reads its information
// and prints the parameter table. Only the display names depend on OpenGL, so a machine without it
// still gets a table and exit code 0.
int main(int argc, char** argv)
{
    std::string module;
    bool help = false, version = false;
    try {
        render::CommandLine line;
        // Shared by --module and the bare argument, so naming a module both ways, or twice, is
        // refused. The message shows both paths as ModulePath() returned them.
        const auto setModule = [&](const std::string& path) {
            const std::string named = render::ModulePath(path);
            if (!module.empty())
                throw render::UsageError("one module at a time: \"" + module + "\" and \"" + named + "\"");
            module = named;
        };
        line.Flag({"--help", "-h"}, [&] { help = true; });
        line.Flag({"--version"}, [&] { version = true; });
        line.Valued({"--module"}, setModule, true);
        line.Parse(argc, argv, setModule);
    } catch (const render::ToolError& failure) {
        std::fprintf(stderr, "vivor_info: %s\n", failure.what());
        return failure.exitCode();
    }
    // Help wins when --version is given too. Both return before any module is loaded, so they work
    // without one.
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::fputs(render::VersionText("vivor_info").c_str(), stdout);
        return 0;
    }
    std::string error;
    testsupport::PlugMainFn plugMain = testsupport::PluginModule::Load(module, &error);
    if (!plugMain) {
        std::fprintf(stderr, "vivor_info: %s\n", error.c_str());
        return 1;
    }
    testsupport::Host host(plugMain);
    const auto* info = static_cast<const PluginInfoStruct*>(host.CallForPointer(FF_GET_INFO, 0));
    const auto* extended = static_cast<const PluginExtendedInfoStruct*>(host.CallForPointer(FF_GET_EXTENDED_INFO, 0));
    // Initialise() runs only when both structures were returned, so a failure here leaves nothing
    // to deinitialise.
    if (!info || !extended || !host.Initialise()) {
        std::fprintf(stderr, "vivor_info: the module did not answer its information calls\n");
        return 1;
    }
    printInformation(host, *info, *extended);

    testsupport::EglContext context;
    // Each step needs the one before it, and the first failure skips the rest. The entry points
    // are loaded last because that needs a current context.
    const bool gl = context.create() && context.makeCurrent() && testsupport::loadGlEntryPoints();
    // Null when there is no GL or the module refuses an instance. The table is read either way,
    // and the heading below says when names are missing.
    void* instance = gl ? host.Instantiate(64, 64) : nullptr;
    const tools::ParameterTable table = tools::ReadParameterTable(host, instance);
    std::printf("Parameters  %zu%s\n", table.size(),
                instance ? "" : " (no GL context: display names need an instance)");
    tools::PrintParameterTable(stdout, table);
    // The instance goes first, while its context is still current, and the module is deinitialised
    // after it.
    if (instance) host.Deinstantiate(instance);
    host.Deinitialise();
    return 0;
}
