// Parameter values as a user types them: a name, display name or option label and a value,
// checked against the module's table once it is loaded (ParameterBinding.h).
#pragma once

#include <string>

namespace render {

// --set Name=Value, a look file's entry, a script's "set"
struct ParameterRequest {
    std::string name;
    std::string value;
    std::string origin; // where it was written, for messages: "look \"stage.json\""; empty for --set
};

// --ramp Name=from:to
struct RampRequest {
    std::string name;
    std::string from;
    std::string to;
};

} // namespace render
