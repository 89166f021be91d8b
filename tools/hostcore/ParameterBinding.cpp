/*
 * Matches requested names to the effect's parameter table and keeps a start and an end value for
 * each parameter given. The constructor does all the checking: sets and ramps come first, then the
 * look fills in parameters they left alone. Afterwards the plan only interpolates, for the host or
 * as pairs, and describes itself. A set value is kept as a ramp with equal ends, so both take the
 * same path.
 */
#include "ParameterBinding.h"

#include "ClosestName.h"
#include "ToolError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace render {
namespace {

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter too: tolower is undefined for negative char values.
bool sameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string joined(const std::vector<std::string>& items, bool quoted)
{
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + (quoted ? "\"" + item + "\"" : item);
    return text;
}

const tools::ParameterInfo& find(const tools::ParameterTable& table, const std::string& name)
{
    for (const tools::ParameterInfo& p : table)
        if (sameText(p.name, name) || sameText(p.displayName, name)) return p;
    // The message lists the internal names, while the suggestion is picked from display names
    // where there are any.
    std::vector<std::string> names, known;
    for (const tools::ParameterInfo& p : table) {
        names.push_back(p.name);
        known.push_back(p.displayName.empty() ? p.name : p.displayName);
    }
    throw UsageError("unknown parameter \"" + name + "\"" + DidYouMean(name, known) + "; the parameters are " +
                     joined(names, false) +
                     " (display names and option labels work too; --list-params shows them)");
}

float optionValue(const tools::ParameterInfo& p, const std::string& text)
{
    // Labels go before numbers, so an option labelled "2" wins over the index 2. With the labels
    // Off and On, "on" and "1" both give 1.
    for (size_t i = 0; i < p.labels.size(); ++i)
        if (sameText(p.labels[i], text)) return static_cast<float>(i);
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    // A number too long for a long is clamped by strtol and so fails the index test; errno need
    // not be read.
    if (!text.empty() && *end == '\0' && index >= 0 && index < static_cast<long>(p.labels.size()))
        return static_cast<float>(index);
    throw UsageError(p.name + " has no option \"" + text + "\"" + DidYouMean(text, p.labels) + "; its options are " +
                     joined(p.labels, true) +
                     " (or their numbers 0 to " + std::to_string(p.labels.size() - 1) + ")");
}

float rangeValue(const tools::ParameterInfo& p, const std::string& text)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    const std::string range = tools::FormatValue(p.min) + " .. " + tools::FormatValue(p.max);
    // NaN has to be refused here, since it would pass both range comparisons below.
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        throw UsageError(p.name + " needs a number in its range " + range + ", not \"" + text + "\"");
    if (value < p.min || value > p.max) throw UsageError(p.name + "=" + text + " is outside its range " + range);
    return value;
}

float valueOf(const tools::ParameterInfo& p, const std::string& text)
{
    return p.isOption ? optionValue(p, text) : rangeValue(p, text);
}

// Goes by index, not by the name typed, so a parameter given once by name and once by display name
// is still caught.
void claim(std::set<uint32_t>& given, const tools::ParameterInfo& p)
{
    if (!given.insert(p.index).second) throw UsageError(p.name + " is given twice; set or ramp each parameter once");
}

} // namespace

ParameterPlan::ParameterPlan(const tools::ParameterTable& table, const std::vector<ParameterRequest>& sets,
                             const std::vector<RampRequest>& ramps, const std::vector<ParameterRequest>& look)
{
    // Shared by sets and ramps, so setting and ramping the same parameter is refused as well.
    std::set<uint32_t> given;
    for (const ParameterRequest& request : sets) {
        const tools::ParameterInfo& p = find(table, request.name);
        claim(given, p);
        const float value = valueOf(p, request.value);
        mValues.push_back({p.index, value, value});
    }
    for (const RampRequest& request : ramps) {
        const tools::ParameterInfo& p = find(table, request.name);
        claim(given, p);
        // Interpolation would pass through fractions and unrelated options: from 0 to 2, an option
        // would cross 1.
        if (p.isOption)
            throw UsageError("--ramp needs a range parameter; " + p.name + " is an option (give it with --set)");
        mValues.push_back({p.index, valueOf(p, request.from), valueOf(p, request.to)});
    }
    // The look has a set of its own: it may repeat what the command line gave, which wins, but not
    // name a parameter twice itself.
    std::set<uint32_t> inLook;
    for (const ParameterRequest& request : look) {
        try {
            const tools::ParameterInfo& p = find(table, request.name);
            claim(inLook, p);
            // Read even when the command line overrides it, so a bad value in the look is still
            // reported.
            const float value = valueOf(p, request.value);
            if (!given.count(p.index)) mValues.push_back({p.index, value, value});
        } catch (const ToolError& error) {
            // Without an origin the error goes on unchanged; with one it is thrown anew, naming
            // the origin first and keeping the exit code.
            if (request.origin.empty()) throw;
            throw ToolError(error.exitCode(), request.origin + ": " + error.what());
        }
    }
}

// A ramp whose two ends are equal does not count as one.
bool ParameterPlan::HasRamps() const
{
    return std::any_of(mValues.begin(), mValues.end(), [](const Value& v) { return v.from != v.to; });
}

void ParameterPlan::Apply(EffectHost& host, double progress) const
{
    for (const auto& [index, value] : ValuesAt(progress)) host.SetParameter(index, value);
}

std::vector<std::pair<uint32_t, float>> ParameterPlan::ValuesAt(double progress) const
{
    // Progress outside 0 to 1 holds the nearer end. A ramp from 0.2 to 0.6 gives 0.3 at progress
    // 0.25.
    const float t = static_cast<float>(std::clamp(progress, 0.0, 1.0));
    std::vector<std::pair<uint32_t, float>> values;
    for (const Value& v : mValues) values.emplace_back(v.index, v.from + (v.to - v.from) * t);
    return values;
}

std::string ParameterPlan::Describe(const tools::ParameterTable& table) const
{
    const auto shown = [](const tools::ParameterInfo& p, float value) {
        // A negative value turns into a huge index here, fails the label test and is shown as a
        // number.
        const size_t label = static_cast<size_t>(std::lround(value));
        return p.isOption && label < p.labels.size() ? "\"" + p.labels[label] + "\"" : tools::FormatValue(value);
    };
    std::string text;
    for (const tools::ParameterInfo& p : table) {
        std::string value = shown(p, p.defaultValue);
        // The constructor keeps at most one value for an index, so no match overwrites another;
        // parameters without one show their default.
        for (const Value& v : mValues)
            if (v.index == p.index) value = v.from == v.to ? shown(p, v.from) : shown(p, v.from) + ".." + shown(p, v.to);
        text += (text.empty() ? "" : " ") + p.name + "=" + value;
    }
    return text;
}

} // namespace render
