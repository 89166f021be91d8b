// Frames per second of the plugin through plugMain at 1280 x 720 and 1920 x 1080, with
// the defaults and with Render_Scale "50%", next to a passthrough effect (one texture
// read per pixel) driven through the same host path. Also reports, per frame after the
// first, the GL objects created, uniform locations looked up and readbacks made by the
// plugin: all three should be 0.
#include "EglContext.h"
#include "GlCallCounter.h"
#include "SyntheticClip.h"
#include "TestHost.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "ffgl/EntryPoint.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/qs/Effect.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// [SECTION] The passthrough effect: one texture read per pixel.
class Passthrough : public ffglqs::Effect {
public:
    Passthrough() : ffglqs::Effect(false)
    {
        SetFragmentShader("void main() { fragColor = texture(inputTexture, i_uv); }\n");
    }
    FFResult Render(ProcessOpenGLStruct* processGL) override
    {
        if (!processGL || processGL->numInputTextures < 1 || !processGL->inputTextures[0]) return FF_FAIL;
        const FFGLTextureStruct& input = *processGL->inputTextures[0];
        shader.Set("maxUV", static_cast<float>(input.Width) / input.HardwareWidth,
                   static_cast<float>(input.Height) / input.HardwareHeight);
        glBindTexture(GL_TEXTURE_2D, input.Handle);
        shader.Set("inputTexture", 0);
        quad.Draw();
        glBindTexture(GL_TEXTURE_2D, 0);
        return FF_SUCCESS;
    }
};

FFResult createPassthrough(CFFGLPlugin** instance)
{
    *instance = new Passthrough();
    return FF_SUCCESS;
}

// [SECTION] Host side

testsupport::EglContext* gContext = nullptr;
std::map<std::string, double> gFps; // benchmark name -> frames per second
std::map<std::string, bench::GlCallCounts> gPerFrame;
std::map<std::string, bench::GlCallCounts> gFirstFrame;

enum class Kind { Hud, Passthrough };

// One frame through the host, with the GL calls the plugin made in it.
bench::GlCallCounts countedFrame(const testsupport::Host& host, void* fx, const testsupport::HostTexture& input,
                                 const testsupport::HostFramebuffer& output)
{
    const bench::GlCallCounts before = bench::GlCalls();
    host.Process(fx, input, output);
    const bench::GlCallCounts after = bench::GlCalls();
    return {after.objectsCreated - before.objectsCreated, after.uniformLookups - before.uniformLookups,
            after.readbacks - before.readbacks};
}

void runFrames(benchmark::State& state, const std::string& name, Kind kind, int width, int height, bool halfScale)
{
    std::unique_ptr<CFFGLPluginInfo> passthroughInfo;
    if (kind == Kind::Passthrough)
        passthroughInfo = std::make_unique<CFFGLPluginInfo>(createPassthrough, "PT01", "Passthrough", 2, 1, 1, 0,
                                                            FF_EFFECT, "", "");
    testsupport::Host host(&plugMain);
    host.Initialise();
    void* fx = host.Instantiate(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!fx) {
        host.Deinitialise();
        state.SkipWithError("instantiate failed");
        return;
    }
    bench::InstallGlCallCounter(); // after the plugin loaded its entry points
    if (kind == Kind::Hud && halfScale && host.SetParameter(fx, "Render_Scale", 3.0f) != FF_SUCCESS) {
        host.Deinstantiate(fx);
        host.Deinitialise();
        state.SkipWithError("no Render_Scale parameter");
        return;
    }

    testsupport::SyntheticClip clip;
    clip.width = width;
    clip.height = height;
    testsupport::HostTexture input = testsupport::HostTexture::Rgba8(width, height, clip.Frame(0).data());
    testsupport::HostFramebuffer output(width, height);

    // The first frame creates the targets; it is not measured.
    double t = 0.0;
    host.SetTime(fx, t);
    gFirstFrame[name] = countedFrame(host, fx, input, output);
    glFinish();

    bench::GlCallCounts total{};
    for (auto _ : state) {
        t += 1.0 / 60.0;
        host.SetTime(fx, t);
        const bench::GlCallCounts frame = countedFrame(host, fx, input, output);
        total.objectsCreated += frame.objectsCreated;
        total.uniformLookups += frame.uniformLookups;
        total.readbacks += frame.readbacks;
        glFinish(); // the GPU work of this frame belongs to this iteration
    }
    host.Deinstantiate(fx);
    host.Deinitialise(); // the next run may load another plugin record

    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate); // real time, see UseRealTime
    state.counters["objects_per_frame"] = static_cast<double>(total.objectsCreated) / frames;
    state.counters["lookups_per_frame"] = static_cast<double>(total.uniformLookups) / frames;
    state.counters["readbacks_per_frame"] = static_cast<double>(total.readbacks) / frames;
    gPerFrame[name] = total;
}

void BM_Frames(benchmark::State& state, std::string name, Kind kind, int w, int h, bool halfScale)
{
    runFrames(state, name, kind, w, h, halfScale);
}

// Records each run's frame rate for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find("fps");
            if (it != run.counters.end()) gFps[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    testsupport::EglContext context;
    if (!context.create() || !context.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        std::fprintf(stderr, "frame_benchmark: no headless GL context: %s\n", context.error().c_str());
        return 1;
    }
    gContext = &context;

    const int sizes[][2] = {{1280, 720}, {1920, 1080}};
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        const struct {
            const char* prefix;
            Kind kind;
            bool half;
        } runs[] = {
            {"passthrough/", Kind::Passthrough, false}, {"hud/", Kind::Hud, false}, {"hud_scale50/", Kind::Hud, true}};
        for (const auto& r : runs) {
            const std::string name = r.prefix + size;
            benchmark::RegisterBenchmark(name.c_str(), BM_Frames, name, r.kind, s[0], s[1], r.half)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0)
                ->UseRealTime();
        }
    }

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-24s %10s %12s\n", "run", "fps", "vs passthru");
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        const double base = gFps.count("passthrough/" + size) ? gFps["passthrough/" + size] : 0.0;
        for (const char* kind : {"passthrough/", "hud/", "hud_scale50/"}) {
            const std::string name = kind + size;
            if (!gFps.count(name)) continue;
            std::printf("%-24s %10.2f %11.3fx\n", name.c_str(), gFps[name], base > 0 ? gFps[name] / base : 0.0);
        }
    }
    std::printf("\nGL calls of the plugin: totals over all frames after the first (must all be 0),\n"
                "and in the first frame, which makes the targets\n");
    for (const auto& [name, counts] : gPerFrame) {
        const bench::GlCallCounts& first = gFirstFrame[name];
        std::printf("%-24s objects %llu  lookups %llu  readbacks %llu   | first frame: objects %llu  lookups %llu\n",
                    name.c_str(), counts.objectsCreated, counts.uniformLookups, counts.readbacks, first.objectsCreated,
                    first.uniformLookups);
    }
    return 0;
}
