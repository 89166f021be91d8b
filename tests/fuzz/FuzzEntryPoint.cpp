// The libFuzzer target: each input is one hostile host's sequence of plugMain calls
// (FuzzHarness.h). A broken check aborts, so libFuzzer keeps the input.
#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string problem = fuzzhost::RunHostCalls(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "vivor fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
