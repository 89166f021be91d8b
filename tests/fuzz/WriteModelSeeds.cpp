// Writes the small seed inputs of the model reader's fuzzer (tests/fuzz/model-corpus/):
// the tiny model of TfliteModelBuilder.h, which holds every supported operator, and a few
// damaged copies of it. The two real networks are seeds too, read from where
// scripts/models.sh installs them. Not part of the test command:
//   write_model_seeds FOLDER     (refuses to write over a file that is there)
#include "TfliteModelBuilder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_model_seeds FOLDER\n");
        return 2;
    }
    using testsupport::TfliteModelDescription;
    const std::vector<uint8_t> tiny = testsupport::BuildTfliteModel(testsupport::TinyTfliteModel());
    const auto edited = [](const std::function<void(TfliteModelDescription&)>& edit) {
        TfliteModelDescription description = testsupport::TinyTfliteModel();
        edit(description);
        return testsupport::BuildTfliteModel(description);
    };
    std::vector<uint8_t> truncated(tiny.begin(), tiny.begin() + static_cast<long>(tiny.size() * 3 / 5));
    std::vector<uint8_t> flipped = tiny;
    uint32_t root;
    std::memcpy(&root, flipped.data(), 4);
    flipped[root + 1] ^= 0x5a; // the root table's offset to its vtable
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"tiny.tflite", tiny},
        {"tiny-truncated.tflite", truncated},
        {"tiny-flipped-vtable.tflite", flipped},
        {"tiny-unknown-operator.tflite", edited([](TfliteModelDescription& m) { m.operators[3].code = 200; })},
        {"tiny-wrong-shape.tflite", edited([](TfliteModelDescription& m) {
             m.tensors[4].shape = {1, 3, 3, 4};
         })},
        {"tiny-short-custom-options.tflite",
         edited([](TfliteModelDescription& m) { m.operators[12].customOptions.resize(11); })},
        {"tiny-float16-nan.tflite", edited([](TfliteModelDescription& m) { m.tensors[1].data[1] = 0x7e; })},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::filesystem::path path = std::filesystem::path(argv[1]) / name;
        if (std::filesystem::exists(path)) {
            std::fprintf(stderr, "write_model_seeds: %s is there already; not written\n", path.c_str());
            return 1;
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (!f || std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "write_model_seeds: cannot write %s\n", path.c_str());
            std::filesystem::remove(path);
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}
