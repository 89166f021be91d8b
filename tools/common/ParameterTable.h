// The parameter table as a host reads it through plugMain: index, name, display name,
// kind, range or option labels, and default.
#pragma once

#include "TestHost.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tools {

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    std::string displayName; // empty when read without an instance
    bool isOption = false;
    float min = 0.0f; // range parameters
    float max = 1.0f;
    float defaultValue = 0.0f;       // an option's default is its label index
    std::vector<std::string> labels; // option parameters, in index order
};

using ParameterTable = std::vector<ParameterInfo>;

// Display names are asked of `instance`, as hosts do; without one they stay empty.
ParameterTable ReadParameterTable(const testsupport::Host& host, void* instance);

void PrintParameterTable(std::FILE* out, const ParameterTable& table);

// "0.42", "0.99": a value as short as it can be without losing what was declared.
std::string FormatValue(float value);

} // namespace tools
