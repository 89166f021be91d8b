// Replays stored fuzz inputs through the same harness as the fuzzer: every file of the
// folders given (the seed corpus and every input that ever failed). Prints one line per
// failing input and a summary; exits 1 when any failed.
#include "FuzzHarness.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(argv[i], error))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "replay: cannot read %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    const std::string harness = fuzzhost::PrepareHarness();
    if (!harness.empty()) {
        std::fprintf(stderr, "replay: %s\n", harness.c_str());
        return 1;
    }
    int failed = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string problem = fuzzhost::RunHostCalls(bytes.data(), bytes.size());
        if (!problem.empty()) {
            std::printf("FAILED %s: %s\n", file.filename().c_str(), problem.c_str());
            ++failed;
        }
    }
    const fuzzhost::Counts counts = fuzzhost::RunCounts();
    std::printf("%zu inputs: %llu calls, %llu frames drawn\n", files.size(), counts.calls, counts.frames);
    std::printf("%d passed, %d failed\n", static_cast<int>(files.size()) - failed, failed);
    return failed ? 1 : 0;
}
