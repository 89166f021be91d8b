// The libFuzzer target of the segmentation model reader: each input is one model file
// (ModelReaderHarness.h). A broken check aborts, so libFuzzer keeps the input.
#include "ModelReaderHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string problem = modelfuzz::ReadModelInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "vivor model fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
