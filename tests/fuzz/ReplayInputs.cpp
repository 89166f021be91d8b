// Replays stored fuzz inputs through the same harness as the fuzzer: every file of the
// folders given (the seed corpus and every input that ever failed). Prints one line per
// failing input and a summary; exits 1 when any failed.
//   fuzz_replay [--shard K/N] FOLDER...
// --shard K/N replays the K-th of N interleaved shares of the sorted files (K from 1),
// so that the test command can run the shares side by side.
#include "FuzzHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    unsigned shard = 1, shards = 1;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--shard") == 0) {
        if (std::sscanf(argv[2], "%u/%u", &shard, &shards) != 2 || shards == 0 || shard == 0 || shard > shards) {
            std::fprintf(stderr, "replay: --shard takes K/N with 1 <= K <= N, not \"%s\"\n", argv[2]);
            return 2;
        }
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(argv[i], error))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "replay: cannot read %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<fs::path> share;
    for (size_t i = shard - 1; i < files.size(); i += shards) share.push_back(files[i]);
    files.swap(share);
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
