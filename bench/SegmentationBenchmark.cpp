// Milliseconds per run of the person-segmentation network on the GPU (GpuNetwork), for
// both built-in networks (input 256 x 256 and 144 x 256), in a headless context: each
// timed iteration (the Time column, wall clock) is one Run and a glFinish. Also reports, per run after the first, the
// GL objects created, uniform locations looked up and readbacks made by the runner (all
// three should be 0; the glFinish that ends an iteration is the benchmark's and is not
// counted), the passes a run draws, and the texture memory of the activations (each
// instance's) and of the weights (shared in a context).
//
//   segmentation_benchmark [benchmark options]
#include "EglContext.h"
#include "GlCallCounter.h"
#include "fx/segmentation/GpuNetwork.h"
#include "fx/segmentation/NetworkPlan.h"
#include "fx/segmentation/NetworkWeights.h"
#include "fx/segmentation/TfliteModelReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    context.destroy();
    return 0;
}
