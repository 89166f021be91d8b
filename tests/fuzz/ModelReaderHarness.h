// The model reader's fuzz harness: one input is one model file. It must read cleanly:
// a failure with a one-line reason, or a network every runner can take as it is (every
// index in range, every layer's shapes and constants as its kind needs them), which the
// CPU reference then runs where it is small. Shared by the libFuzzer target and the
// replay of the stored inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace modelfuzz {

// Empty when the input was read cleanly, else what went wrong.
std::string ReadModelInput(const uint8_t* data, size_t size);

} // namespace modelfuzz
