// Loads the built module the way a host does and prints its plugin information and its
// parameter table, all read through plugMain (display names from a live instance, when a
// headless GL context can be had).
#include "EglContext.h"
#include "TestHost.h"
#include "common/ParameterTable.h"

#include <cstdio>
#include <string>

namespace {

void printInformation(const testsupport::Host& host, const PluginInfoStruct& info,
                      const PluginExtendedInfoStruct& extended)
{
    std::printf("Plugin      %.16s (%.4s)\n", info.PluginName, info.PluginUniqueID);
    std::printf("FFGL API    %u.%u, type %u, version %u.%u\n", info.APIMajorVersion, info.APIMinorVersion,
                info.PluginType, extended.PluginMajorVersion, extended.PluginMinorVersion);
    std::printf("Inputs      %u..%u\n", host.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES),
                host.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES));
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    testsupport::PlugMainFn plugMain = testsupport::PluginModule::Load(argc > 1 ? argv[1] : "", &error);
    if (!plugMain) {
        std::fprintf(stderr, "vivor_info: %s\n", error.c_str());
        return 1;
    }
    testsupport::Host host(plugMain);
    const auto* info = static_cast<const PluginInfoStruct*>(host.CallForPointer(FF_GET_INFO, 0));
    const auto* extended = static_cast<const PluginExtendedInfoStruct*>(host.CallForPointer(FF_GET_EXTENDED_INFO, 0));
    if (!info || !extended || !host.Initialise()) {
        std::fprintf(stderr, "vivor_info: the module did not answer its information calls\n");
        return 1;
    }
    printInformation(host, *info, *extended);

    testsupport::EglContext context;
    const bool gl = context.create() && context.makeCurrent() && testsupport::loadGlEntryPoints();
    void* instance = gl ? host.Instantiate(64, 64) : nullptr;
    const tools::ParameterTable table = tools::ReadParameterTable(host, instance);
    std::printf("Parameters  %zu%s\n", table.size(),
                instance ? "" : " (no GL context: display names need an instance)");
    tools::PrintParameterTable(stdout, table);
    if (instance) host.Deinstantiate(instance);
    host.Deinitialise();
    return 0;
}
