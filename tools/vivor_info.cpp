// Loads the built module the way a host does and prints its plugin information and
// its parameter table, all read through plugMain.
#include "EglContext.h"
#include "TestHost.h"

#include <cstdio>
#include <string>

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
    std::printf("Plugin      %.16s (%.4s)\n", info->PluginName, info->PluginUniqueID);
    std::printf("FFGL API    %u.%u, type %u, version %u.%u\n", info->APIMajorVersion, info->APIMinorVersion,
                info->PluginType, extended->PluginMajorVersion, extended->PluginMinorVersion);
    std::printf("Inputs      %u..%u\n", host.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES),
                host.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES));

    const uint32_t count = host.NumParameters();
    std::printf("Parameters  %u\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = host.CallValue(FF_GET_PARAMETER_TYPE, i);
        std::printf("  %2u  %-14s", i, host.ParameterName(i).c_str());
        if (type == FF_TYPE_OPTION) {
            std::printf(" option   default %g:", static_cast<double>(host.ParameterDefault(i)));
            const uint32_t elements = host.CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, i);
            for (uint32_t e = 0; e < elements; ++e) {
                GetParameterElementNameStruct request{i, e};
                FFMixed in;
                in.PointerValue = &request;
                const char* label = static_cast<const char*>(host.Call(FF_GET_PARAMETER_ELEMENT_NAME, in).PointerValue);
                std::printf(" \"%s\"", label ? label : "");
            }
            std::printf("\n");
        } else {
            GetRangeStruct range{};
            range.parameterNumber = i;
            host.CallPointer(FF_GET_RANGE, &range);
            std::printf(" range    default %g, %g..%g\n", static_cast<double>(host.ParameterDefault(i)),
                        static_cast<double>(range.range.min), static_cast<double>(range.range.max));
        }
    }
    host.Deinitialise();
    return 0;
}
