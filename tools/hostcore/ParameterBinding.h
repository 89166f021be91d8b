// Command-line parameter requests bound to the module's table: --set, --ramp and the
// entries of a look by name, display name or option label, checked before any frame is
// rendered.
#pragma once

#include "EffectHost.h"
#include "ParameterRequest.h"
#include "common/ParameterTable.h"

#include <string>
#include <utility>
#include <vector>

namespace render {

class ParameterPlan {
public:
    // Throws a usage error for an unknown name or label, a value outside the range, a ramp
    // on an option parameter, or a parameter given twice. A look's value is checked as a
    // --set value is; a parameter that --set or --ramp gives keeps their value.
    ParameterPlan(const tools::ParameterTable& table, const std::vector<ParameterRequest>& sets,
                  const std::vector<RampRequest>& ramps, const std::vector<ParameterRequest>& look = {});

    bool HasRamps() const;
    // Sends every value for `progress` (0 at the first frame, 1 at the last) to the module.
    void Apply(EffectHost& host, double progress) const;
    // Every parameter of `table` with the value it gets: "Hue=0.6 Boxes=0.5 ... Mix=0..1"
    // (a ramp as from..to, an option as its label).
    std::string Describe(const tools::ParameterTable& table) const;
    // Every parameter the plan gives, as (index, value) at `progress`.
    std::vector<std::pair<uint32_t, float>> ValuesAt(double progress) const;

private:
    struct Value {
        uint32_t index;
        float from;
        float to; // == from unless ramped
    };
    std::vector<Value> mValues;
};

} // namespace render
