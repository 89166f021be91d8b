// Replays stored model-reader fuzz inputs through the fuzzer's harness: every file of the
// folders given, and files given by name. Prints one line per failing input and a
// summary; exits 1 when any failed or a folder or file cannot be read.
//   model_fuzz_replay FOLDER|FILE...
#include "ModelReaderHarness.h"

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
        if (fs::is_regular_file(argv[i], error)) {
            files.push_back(argv[i]);
            continue;
        }
        for (const auto& entry : fs::directory_iterator(argv[i], error))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "model replay: cannot read %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    int failed = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::printf("FAILED %s: cannot be read\n", file.c_str());
            ++failed;
            continue;
        }
        const std::string problem = modelfuzz::ReadModelInput(bytes.data(), bytes.size());
        if (!problem.empty()) {
            std::printf("FAILED %s: %s\n", file.filename().c_str(), problem.c_str());
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", static_cast<int>(files.size()) - failed, failed);
    return failed || files.empty() ? 1 : 0;
}
