// Drives the module as a hostile host would: the bytes of one input become a sequence of
// plugMain calls in two live headless GL contexts (any function code, null and stale
// pointers, records of random contents, indices in and out of range, NaN, infinite and
// huge values, viewports from 0 x 0 past the driver's limit, input textures that are
// odd, oversized in their used part, deleted, zero, 3D or another context's, several
// instances, deinstantiate at any point and in any context). Afterwards every instance
// is torn down and the contexts must hold exactly what they held before.
//
// Shared by the libFuzzer target (clang, sanitizers) and the replay of the stored inputs
// in the test command (GCC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzhost {

// Runs one input. Empty when every check held, else what went wrong.
std::string RunHostCalls(const uint8_t* data, size_t size);

// Calls made and frames that answered success, over every input run so far.
struct Counts {
    unsigned long long calls = 0;
    unsigned long long frames = 0;
};
Counts RunCounts();

// Creates the contexts and the instances that keep the programs linked between inputs;
// empty when the harness can run, else why not. RunHostCalls calls it on first use.
std::string PrepareHarness();

} // namespace fuzzhost
