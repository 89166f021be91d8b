// Values of command-line options as both tools read them: each throws a usage error
// that names the option and what it needs.
#pragma once

#include "ParameterRequest.h"
#include "Picture.h"

#include <string>

namespace render {

int ParseInt(const std::string& text, const std::string& option, int min, int max);
double ParseNumber(const std::string& text, const std::string& option, double min, double max);
// WIDTHxHEIGHT, each 16 .. 8192.
Size ParseSize(const std::string& text, const std::string& option);
// Name=Value, as --set takes it.
ParameterRequest ParseSet(const std::string& text);

} // namespace render
