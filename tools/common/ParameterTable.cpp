/*
 * Collects the facts a host can learn about each parameter and lays them out as columns of text.
 * ReadParameterTable makes the host calls and fills plain ParameterInfo records;
 * PrintParameterTable works from those records alone, so printing needs no live instance. Both
 * treat options apart from other parameters: an option carries labels, the rest a min and a max.
 */
#include "ParameterTable.h"

namespace tools {
namespace {

std::vector<std::string> optionLabels(const testsupport::Host& host, uint32_t index)
{
    std::vector<std::string> labels;
    // A refusal arrives in the same unsigned integer as a count, so the loop tests for FF_FAIL
    // before it trusts the number.
    const uint32_t count = host.CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, index);
    for (uint32_t element = 0; count != FF_FAIL && element < count; ++element) {
        GetParameterElementNameStruct request{index, element};
        FFMixed input;
        input.PointerValue = &request;
        const char* label = static_cast<const char*>(host.Call(FF_GET_PARAMETER_ELEMENT_NAME, input).PointerValue);
        // A null label still takes a place, as an empty string, so that a label's position stays
        // equal to its element index.
        labels.emplace_back(label ? label : "");
    }
    return labels;
}

std::string quotedLabels(const std::vector<std::string>& labels)
{
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "\"" : " \"") + label + "\"";
    return text;
}

// An option's default is a label index stored as a float: 2.0 prints the third label in quotes. An
// index past the last label is printed as a number.
std::string defaultText(const ParameterInfo& p)
{
    const size_t index = static_cast<size_t>(p.defaultValue);
    if (p.isOption && p.defaultValue >= 0.0f && index < p.labels.size()) return "\"" + p.labels[index] + "\"";
    return FormatValue(p.defaultValue);
}

} // namespace

ParameterTable ReadParameterTable(const testsupport::Host& host, void* instance)
{
    ParameterTable table;
    const uint32_t count = host.NumParameters();
    for (uint32_t i = 0; count != FF_FAIL && i < count; ++i) {
        ParameterInfo info;
        info.index = i;
        info.name = host.ParameterName(i);
        if (instance) info.displayName = host.DisplayName(instance, i);
        info.isOption = host.CallValue(FF_GET_PARAMETER_TYPE, i) == FF_TYPE_OPTION;
        info.defaultValue = host.ParameterDefault(i);
        if (info.isOption) {
            info.labels = optionLabels(host, i);
        } else {
            GetRangeStruct range{};
            range.parameterNumber = i;
            // When the range is refused, min and max keep their initial 0 and 1.
            if (host.CallPointer(FF_GET_RANGE, &range) == FF_SUCCESS) {
                info.min = range.range.min;
                info.max = range.range.max;
            }
        }
        table.push_back(std::move(info));
    }
    return table;
}

std::string FormatValue(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

void PrintParameterTable(std::FILE* out, const ParameterTable& table)
{
    std::fprintf(out, "%5s  %-14s %-14s %-7s %-20s %s\n", "index", "name", "display name", "kind", "default",
                 "range or labels");
    for (const ParameterInfo& p : table) {
        const std::string range = p.isOption ? quotedLabels(p.labels)
                                             : FormatValue(p.min) + " .. " + FormatValue(p.max);
        std::fprintf(out, "%5u  %-14s %-14s %-7s %-20s %s\n", p.index, p.name.c_str(), p.displayName.c_str(),
                     p.isOption ? "option" : "range", defaultText(p).c_str(), range.c_str());
    }
}

} // namespace tools
