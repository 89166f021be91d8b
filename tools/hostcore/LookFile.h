// A look: parameter values by name in a small JSON file, one entry a parameter, range
// values as numbers and options by their labels:
//   { "Hue": 0.5, "Material": "Fragment" }
// Reading gives the entries as typed, so that binding them to the module's table
// (ParameterPlan) reports an unknown name or a value out of range as --set does.
#pragma once

#include "ParameterRequest.h"
#include "common/ParameterTable.h"

#include <string>
#include <vector>

namespace render {

// Throws a failure when the file cannot be read, a usage error when it holds no look.
std::vector<ParameterRequest> ReadLook(const std::string& path);

// The look of `values` (one a parameter of `table`, in its order) as JSON text.
std::string LookText(const tools::ParameterTable& table, const std::vector<float>& values);

// Writes LookText to `path`, through a temporary name (see PendingFile.h). Throws a failure.
void WriteLook(const std::string& path, const tools::ParameterTable& table, const std::vector<float>& values);

} // namespace render
