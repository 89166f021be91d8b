// Milliseconds per run of the person-segmentation network on the GPU (GpuNetwork), for
// both built-in networks (input 256 x 256 and 144 x 256), in a headless context: each
// timed iteration (the Time column, wall clock) is one Run and a glFinish. Also reports, per run after the first, the
// GL objects created, uniform locations looked up and readbacks made by the runner (all
// three should be 0; the glFinish that ends an iteration is the benchmark's and is not
// counted), the passes a run draws, and the texture memory of the activations (each
// instance's) and of the weights (shared in a context).
//
//   segmentation_benchmark [--pass-table] [benchmark options]
//
// --pass-table prints the time of every pass of a run instead (each between glFinish
// calls): where a run's time goes.
#include "EglContext.h"
#include "GlCallCounter.h"
#include "fx/segmentation/GpuNetwork.h"
#include "fx/segmentation/NetworkPlan.h"
#include "fx/segmentation/NetworkWeights.h"
#include "fx/segmentation/TfliteModelReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace fx::segmentation;

// A smooth colour picture of the input size: the run's cost does not depend on it.
GLuint makeInput(int width, int height)
{
    std::vector<float> texels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
            t[0] = static_cast<float>(x) / static_cast<float>(width);
            t[1] = static_cast<float>(y) / static_cast<float>(height);
            t[2] = 0.5f;
            t[3] = 1.0f;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void runNetwork(benchmark::State& state, const EmbeddedModel& model)
{
    const TfliteReadResult read = ReadTfliteModel(model);
    if (!read.Ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    GpuNetwork gpu;
    const auto setUpStart = std::chrono::steady_clock::now();
    if (!gpu.Ensure(read.network)) {
        state.SkipWithError(gpu.LastError().c_str());
        return;
    }
    const GLuint input = makeInput(gpu.InputWidth(), gpu.InputHeight());
    // The first run compiles the driver's shader variants: timed apart.
    if (!gpu.Run(input)) {
        state.SkipWithError("the first run drew nothing");
        return;
    }
    glFinish();
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - setUpStart).count();

    bench::GlCallCounts total;
    long long runs = 0;
    for (auto _ : state) {
        const bench::GlCallCounts before = bench::GlCalls();
        benchmark::DoNotOptimize(gpu.Run(input));
        const bench::GlCallCounts after = bench::GlCalls();
        glFinish();
        total.objectsCreated += after.objectsCreated - before.objectsCreated;
        total.uniformLookups += after.uniformLookups - before.uniformLookups;
        total.readbacks += after.readbacks - before.readbacks;
        ++runs;
    }
    NetworkPlan plan;
    WeightAtlas atlas;
    std::string error;
    PlanNetwork(read.network, 16384, plan, error);
    BuildWeightAtlas(read.network, 16384, atlas, error);
    double activationBytes = 0.0;
    for (size_t slot = 0; slot < plan.slotWidth.size(); ++slot)
        activationBytes += 16.0 * plan.slotWidth[slot] * plan.slotHeight[slot];
    const double n = static_cast<double>(runs > 0 ? runs : 1);
    state.counters["set_up_and_first_run_ms"] = firstMs;
    state.counters["passes"] = static_cast<double>(plan.passes.size());
    state.counters["activation_kib"] = activationBytes / 1024.0;
    state.counters["weight_kib"] = 16.0 * atlas.width * atlas.height / 1024.0;
    state.counters["objects_per_run"] = static_cast<double>(total.objectsCreated) / n;
    state.counters["lookups_per_run"] = static_cast<double>(total.uniformLookups) / n;
    state.counters["readbacks_per_run"] = static_cast<double>(total.readbacks) / n;
    state.SetLabel(std::to_string(gpu.InputWidth()) + "x" + std::to_string(gpu.InputHeight()));
    glDeleteTextures(1, &input);
    gpu.Release();
}

// --pass-table: every pass of a run on its own between two glFinish calls (a run cut
// into as many parts as it has passes), the median of a few runs, with the pass's
// kernel and its output tensor and texture.
void printPassTable(const EmbeddedModel& model)
{
    const TfliteReadResult read = ReadTfliteModel(model);
    GpuNetwork gpu;
    if (!read.Ok() || !gpu.Ensure(read.network)) return;
    NetworkPlan plan;
    std::string error;
    PlanNetwork(read.network, 16384, plan, error);
    const GLuint input = makeInput(gpu.InputWidth(), gpu.InputHeight());
    gpu.Run(input);
    const int parts = static_cast<int>(plan.passes.size());
    constexpr int kRuns = 7;
    std::vector<std::vector<double>> ms(plan.passes.size());
    std::vector<size_t> firstOfCall;
    for (int run = 0; run < kRuns; ++run) {
        size_t pass = 0;
        do {
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            gpu.RunPart(input, parts);
            glFinish();
            ms[pass].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The first call of a run also draws what reads the input: its time is theirs together.
            ++pass;
        } while (!gpu.RunEnded() && pass < ms.size());
    }
    std::printf("\n%s: time of each pass, glFinish on both sides, median of %d runs\n", model.name, kRuns);
    std::printf("%4s %-16s %-7s %-16s %-11s %8s  %s\n", "pass", "kind", "kernel", "output tensor", "texture", "ms",
                "reads (passes)");
    // The pass that writes each drawn tensor.
    std::vector<int> writer(plan.tensors.size(), -1);
    for (size_t p = 0; p < plan.passes.size(); ++p) writer[static_cast<size_t>(plan.passes[p].output)] = static_cast<int>(p);
    double total = 0.0;
    for (size_t p = 0; p < plan.passes.size(); ++p) {
        const PlannedPass& pass = plan.passes[p];
        const TensorShape& out = plan.tensors[static_cast<size_t>(pass.output)].shape;
        std::string kernel = "-";
        if (pass.layer >= 0) {
            const Layer& l = read.network.layers[static_cast<size_t>(pass.layer)];
            kernel = std::to_string(l.kernelHeight) + "x" + std::to_string(l.kernelWidth) + "/" +
                std::to_string(l.strideHeight);
        }
        std::vector<double> times = ms[p];
        std::sort(times.begin(), times.end());
        const double median = times.empty() ? 0.0 : times[times.size() / 2];
        total += median;
        const std::string tensor =
            std::to_string(out.height) + "x" + std::to_string(out.width) + "x" + std::to_string(out.channels);
        const std::string texture = std::to_string(TextureWidth(out)) + "x" + std::to_string(out.height);
        std::string reads;
        std::vector<int> tensors = DrawnReads(plan, pass.input);
        for (const int t : DrawnReads(plan, pass.gate)) tensors.push_back(t);
        for (const PassStep& step : pass.steps)
            for (const int t : DrawnReads(plan, step.operand)) tensors.push_back(t);
        for (const int t : tensors)
            reads += (reads.empty() ? "" : " ") +
                (writer[static_cast<size_t>(t)] >= 0 ? std::to_string(writer[static_cast<size_t>(t)]) : "in");
        std::printf("%4zu %-16s %-7s %-16s %-11s %8.3f  %s\n", p, PassKindName(pass.kind), kernel.c_str(), tensor.c_str(),
                    texture.c_str(), median, reads.c_str());
    }
    std::printf("all passes %.2f ms\n", total);
    glDeleteTextures(1, &input);
    gpu.Release();
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::EglContext context;
    if (!context.create() || !context.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        std::fprintf(stderr, "segmentation_benchmark: no headless GL context: %s\n", context.error().c_str());
        return 1;
    }
    bench::InstallGlCallCounter();
    benchmark::RegisterBenchmark("gpu_network/selfie_segmentation", runNetwork, kSelfieSegmentationModel)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("gpu_network/selfie_segmentation_landscape", runNetwork,
                                 kSelfieSegmentationLandscapeModel)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    bool passTable = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pass-table") != 0) continue;
        passTable = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    benchmark::Initialize(&argc, argv);
    if (passTable) {
        printPassTable(kSelfieSegmentationModel);
        printPassTable(kSelfieSegmentationLandscapeModel);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    context.destroy();
    return 0;
}
