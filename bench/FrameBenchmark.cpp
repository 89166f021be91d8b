// Frames per second of the plugin through plugMain at 1280 x 720 and 1920 x 1080, with
// the defaults and with Render_Scale "50%", next to a passthrough effect (one texture
// read per pixel) driven through the same host path; and over the moving clip with the
// debris layer on ("Fragment", "Sparks") next to the same frames with the layer off;
// and the moving clip in Mask Source "Person (auto)", shown opaque over a background so
// that the segmentation network has to find the figure, next to the keyed clip's alpha.
// Besides frames per second (wall clock) it records the process's CPU time per frame,
// llvmpipe's rendering threads included: on a machine shared with other work that
// figure stays steady where the wall clock does not. Also reports, per frame after the
// first, the GL objects created, uniform locations looked up and readbacks made by the
// plugin (all three should be 0), the GPU time of every pass of the HUD's frame, and the
// share of the frame the moving runs' person mask covers (read back after the timed frames).
//
//   frame_benchmark [--frames=N] [--check-timers] [benchmark options]
//
// --frames=N runs exactly N timed frames per run instead of at least one second (for a
// fixed amount of work, e.g. instruction counts under callgrind). --check-timers also
// measures every pass with glFinish on both sides and prints it next to the timer query.
#include "EglContext.h"
#include "GlCallCounter.h"
#include "PassProfiler.h"
#include "PieceState.h"
#include "SyntheticClip.h"
#include "TestHost.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "ffgl/EntryPoint.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/qs/Effect.h"
#include "fx/FXBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
// Benchmark name -> frames per second and process CPU ms per frame, one value per
// repetition; the summary shows the median.
std::map<std::string, std::vector<double>> gFpsRuns;
std::map<std::string, std::vector<double>> gCpuMsRuns;
std::map<std::string, double> gFps;
std::map<std::string, double> gCpuMsFrame;
std::map<std::string, bench::GlCallCounts> gPerFrame;
std::map<std::string, bench::GlCallCounts> gFirstFrame;

// Options of this program (see the top of the file).
int gFixedFrames = 0;
bool gCheckTimers = false;
constexpr int kProfiledFrames = 4;
// Timer queries bracket the passes, unless the module's own pass timer (FX_PASS_TIMES)
// holds the GL_TIME_ELAPSED target for its sections: queries of one target cannot nest.
bench::Bracket gPassBracket = bench::Bracket::TimerQuery;

// Mean milliseconds per frame of each pass, by run: bracketed the main way and, with
// --check-timers, with glFinish.
struct RunPasses {
    bench::FramePasses main;
    bench::FramePasses check;
    double checkFrameMs = 0.0; // wall time of a whole finish-bracketed frame
};
std::map<std::string, RunPasses> gPasses;

double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

enum class Kind { Hud, Passthrough };

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct RunConfig {
    Kind kind = Kind::Hud;
    // Plays the first frames of the clip back and forth instead of showing one still frame.
    bool moving = false;
    std::vector<std::pair<const char*, float>> params;
    // The run whose frame is this one's with the debris layer off; empty for none.
    std::string layerOff;
    // The clip over an opaque background instead of keyed (no alpha to take the mask from).
    bool opaque = false;
};

// Frames of the clip uploaded once, so that a moving input costs a frame nothing.
constexpr int kMovingFrames = 24;
// Frames run before measuring, so that the pieces of a debris run are alive; then the
// frames measured.
constexpr int kMovingWarmUp = 20;
constexpr int kMovingMeasured = 12;

std::map<std::string, int> gLivePieces; // debris runs: live pieces after the last frame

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

// The clip's first frames, uploaded once, played forward and then back so that the
// motion never jumps; one still frame for the runs that do not move.
class ClipInputs {
public:
    ClipInputs(int width, int height, bool moving, bool opaque)
    {
        testsupport::SyntheticClip clip;
        clip.width = width;
        clip.height = height;
        for (int i = 0; i < (moving ? kMovingFrames : 1); ++i) {
            std::vector<uint8_t> frame = clip.Frame(i);
            if (opaque) overBackground(frame, width, height);
            mFrames.push_back(testsupport::HostTexture::Rgba8(width, height, frame.data()));
        }
    }
    const testsupport::HostTexture& operator[](long long frame) const
    {
        const long long count = static_cast<long long>(mFrames.size()), period = 2 * (count - 1);
        if (period <= 0) return mFrames[0];
        const long long k = frame % period;
        return mFrames[static_cast<size_t>(k < count ? k : period - k)];
    }

private:
    // The premultiplied figure over a wall, darker towards the floor: an opaque picture.
    static void overBackground(std::vector<uint8_t>& rgba, int width, int height)
    {
        for (int y = 0; y < height; ++y) {
            const float up = static_cast<float>(y) / static_cast<float>(std::max(1, height - 1)); // row 0 the bottom
            const float wall[3] = {90.0f + 70.0f * up, 86.0f + 62.0f * up, 80.0f + 50.0f * up};
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                const float rest = 1.0f - p[3] / 255.0f;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::min(255.0f, p[c] + wall[c] * rest + 0.5f));
                p[3] = 255;
            }
        }
    }

    std::vector<testsupport::HostTexture> mFrames;
};

// Share of the frame the person mask covers: the mean of the mask field's r, and the
// share of its texels above one half.
struct MaskShare {
    double mean = 0.0;
    double above = 0.0;
};
std::map<std::string, MaskShare> gMaskShare;

MaskShare readMaskShare(const FXBase& effect)
{
    MaskShare share;
    const GLuint field = effect.MaskFieldTexture();
    if (!field) return share;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, field);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<float> texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (!texels.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    const size_t n = texels.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        share.mean += texels[i * 4];
        share.above += texels[i * 4] > 0.5f ? 1.0 : 0.0;
    }
    if (n) {
        share.mean /= static_cast<double>(n);
        share.above /= static_cast<double>(n);
    }
    return share;
}

// The timed frames; a function of its own so that an instruction count can be limited
// to it (callgrind --toggle-collect=*timedFrames*).
[[gnu::noinline]] bench::GlCallCounts timedFrames(benchmark::State& state, const testsupport::Host& host, void* fx,
                                                  const ClipInputs& inputs, long long& frame,
                                                  const testsupport::HostFramebuffer& output, double& t)
{
    bench::GlCallCounts total{};
    for (auto _ : state) {
        t += 1.0 / 60.0;
        host.SetTime(fx, t);
        const bench::GlCallCounts counts = countedFrame(host, fx, inputs[frame++], output);
        total.objectsCreated += counts.objectsCreated;
        total.uniformLookups += counts.uniformLookups;
        total.readbacks += counts.readbacks;
        glFinish(); // the GPU work of this frame belongs to this iteration
    }
    return total;
}

// A few more frames after the timed ones, every draw bracketed; the sum over the frames
// divided by their number. Their own GL calls (queries, label look-ups) are not counted.
bench::FramePasses profiledFrames(bench::Bracket bracket, const testsupport::Host& host, void* fx,
                                  const ClipInputs& inputs, long long& frame,
                                  const testsupport::HostFramebuffer& output, double& t, double* frameMs)
{
    bench::FramePasses mean;
    double wall = 0.0;
    for (int k = 0; k < kProfiledFrames; ++k) {
        t += 1.0 / 60.0;
        host.SetTime(fx, t);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        bench::ArmPassProfiler(bracket);
        host.Process(fx, inputs[frame++], output);
        const bench::FramePasses passes = bench::CollectPassTimes();
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (const auto& [label, pass] : passes) {
            mean[label].draws = pass.draws;
            mean[label].ms += pass.ms / kProfiledFrames;
        }
    }
    bench::ArmPassProfiler(bench::Bracket::Off);
    if (frameMs) *frameMs = wall / kProfiledFrames;
    return mean;
}

void runFrames(benchmark::State& state, const std::string& name, const RunConfig& run, int width, int height)
{
    std::unique_ptr<CFFGLPluginInfo> passthroughInfo;
    if (run.kind == Kind::Passthrough)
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
    for (const auto& [param, value] : run.params) {
        if (host.SetParameter(fx, param, value) != FF_SUCCESS) {
            host.Deinstantiate(fx);
            host.Deinitialise();
            state.SkipWithError("missing parameter");
            return;
        }
    }

    const ClipInputs inputs(width, height, run.moving, run.opaque);
    testsupport::HostFramebuffer output(width, height);

    // The first frame creates the targets; it is not measured, nor are the warm-up frames.
    double t = 0.0;
    long long frame = 0;
    host.SetTime(fx, t);
    gFirstFrame[name] = countedFrame(host, fx, inputs[frame++], output);
    for (int i = 0; run.moving && i < kMovingWarmUp; ++i) {
        t += 1.0 / 60.0;
        host.SetTime(fx, t);
        host.Process(fx, inputs[frame++], output);
    }
    glFinish();

    const double cpuStart = processCpuMs();
    const bench::GlCallCounts total = timedFrames(state, host, fx, inputs, frame, output, t);
    const double cpuMs = processCpuMs() - cpuStart;
    if (!run.layerOff.empty()) {
        if (const auto* effect = dynamic_cast<const FXBase*>(static_cast<CFFGLPlugin*>(fx)))
            gLivePieces[name] = testsupport::CountLive(testsupport::ReadPieces(effect->Debris()));
    }
    if (run.kind == Kind::Hud) {
        RunPasses& passes = gPasses[name];
        passes.main = profiledFrames(gPassBracket, host, fx, inputs, frame, output, t, nullptr);
        if (gCheckTimers)
            passes.check = profiledFrames(bench::Bracket::Finish, host, fx, inputs, frame, output, t,
                                          &passes.checkFrameMs);
        if (run.moving) {
            if (const auto* effect = dynamic_cast<const FXBase*>(static_cast<CFFGLPlugin*>(fx)))
                gMaskShare[name] = readMaskShare(*effect);
        }
    }
    host.Deinstantiate(fx);
    host.Deinitialise(); // the next run may load another plugin record

    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate); // real time, see UseRealTime
    state.counters["cpu_ms_per_frame"] = cpuMs / frames;
    state.counters["objects_per_frame"] = static_cast<double>(total.objectsCreated) / frames;
    state.counters["lookups_per_frame"] = static_cast<double>(total.uniformLookups) / frames;
    state.counters["readbacks_per_frame"] = static_cast<double>(total.readbacks) / frames;
    gPerFrame[name] = total;
}

void BM_Frames(benchmark::State& state, std::string name, RunConfig run, int w, int h)
{
    runFrames(state, name, run, w, h);
}

// Records each run's frame rate for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto it = run.counters.find("fps");
            if (it != run.counters.end()) gFpsRuns[run.run_name.function_name].push_back(it->second.value);
            auto cpu = run.counters.find("cpu_ms_per_frame");
            if (cpu != run.counters.end()) gCpuMsRuns[run.run_name.function_name].push_back(cpu->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Removes this program's own options from the argument list; returns the new count.
int takeOwnOptions(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            gFixedFrames = std::atoi(argv[i] + 9);
        else if (std::strcmp(argv[i], "--check-timers") == 0)
            gCheckTimers = true;
        else
            argv[kept++] = argv[i];
    }
    return kept;
}

// [SECTION] Pass times

constexpr const char* kStageOrder[] = {"stab", "matte", "fields", "hist", "pre", "state", "main", "blit", "debris", "other"};

void printPassRow(const std::string& title, const std::vector<std::string>& runs,
                  const std::function<double(const bench::FramePasses&)>& value)
{
    std::printf("%-52s", title.c_str());
    for (const std::string& run : runs) {
        const RunPasses& passes = gPasses[run];
        if (gCheckTimers)
            std::printf(" %13.2f /%7.2f", value(passes.main), value(passes.check));
        else
            std::printf(" %22.2f", value(passes.main));
    }
    std::printf("\n");
}

// One row per pass (program label, with its draws per frame), grouped by stage, then
// each stage's sum and the sum of all passes; one column per HUD run.
void printPassTimes()
{
    std::vector<std::string> runs;
    std::set<std::string> labels;
    for (const auto& [run, passes] : gPasses) {
        runs.push_back(run);
        for (const auto& entry : passes.main) labels.insert(entry.first);
    }
    if (runs.empty()) return;
    if (gPassBracket == bench::Bracket::TimerQuery)
        std::printf("\nGPU time per pass, ms per frame: GL_TIME_ELAPSED around each draw, read back after the\n"
                    "frame's glFinish; mean of %d frames after the timed ones%s\n",
                    kProfiledFrames, gCheckTimers ? ". After the slash: glFinish on both sides" : "");
    else
        std::printf("\nTime per pass, ms per frame: glFinish on both sides of each draw (FX_PASS_TIMES holds the\n"
                    "timer query); mean of %d frames after the timed ones\n",
                    kProfiledFrames);
    std::printf("%-52s", "pass (draws)");
    for (const std::string& run : runs) std::printf(" %22s", run.c_str());
    std::printf("\n");
    auto passMs = [](const std::string& label) {
        return [label](const bench::FramePasses& p) { return p.count(label) ? p.at(label).ms : 0.0; };
    };
    for (const char* stage : kStageOrder) {
        for (const std::string& label : labels) {
            if (std::strcmp(bench::StageOfPass(label), stage) != 0) continue;
            int draws = 0;
            for (const std::string& run : runs)
                if (gPasses[run].main.count(label)) draws = std::max(draws, gPasses[run].main[label].draws);
            printPassRow(label + " (" + std::to_string(draws) + ")", runs, passMs(label));
        }
    }
    for (const char* stage : kStageOrder) {
        bool used = false;
        for (const std::string& label : labels) used = used || std::strcmp(bench::StageOfPass(label), stage) == 0;
        if (!used) continue;
        printPassRow(std::string("stage ") + stage, runs, [stage](const bench::FramePasses& p) {
            double sum = 0.0;
            for (const auto& [label, pass] : p)
                if (std::strcmp(bench::StageOfPass(label), stage) == 0) sum += pass.ms;
            return sum;
        });
    }
    printPassRow("all passes", runs, [](const bench::FramePasses& p) {
        double sum = 0.0;
        for (const auto& entry : p) sum += entry.second.ms;
        return sum;
    });
    if (!gCheckTimers) return;
    std::printf("%-52s", "whole bracketed frame");
    for (const std::string& run : runs) std::printf(" %13s /%7.2f", "", gPasses[run].checkFrameMs);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::EglContext context;
    if (!context.create() || !context.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        std::fprintf(stderr, "frame_benchmark: no headless GL context: %s\n", context.error().c_str());
        return 1;
    }
    gContext = &context;

    argc = takeOwnOptions(argc, argv);
    if (std::getenv("FX_PASS_TIMES")) {
        gPassBracket = bench::Bracket::Finish;
        gCheckTimers = false;
    }

    // The HUD's default Scope ("Full Frame") makes the whole picture the person, which has
    // no outline to break off; the moving runs key the figure ("Person").
    const std::pair<const char*, float> kPerson{"Scope", 1.0f};
    const std::pair<const char*, float> kDebrisFull{"Debris", 1.0f};
    const std::pair<const char*, float> kFragment{"Material", 2.0f};
    const std::pair<const char*, float> kSparks{"Material", 9.0f};
    const std::pair<const char*, float> kPersonAuto{"Mask_Source", 2.0f};
    struct Row {
        const char* prefix;
        RunConfig run;
        bool only1080p;
    };
    const Row rows[] = {
        {"passthrough/", {Kind::Passthrough, false, {}, ""}, false},
        {"hud/", {Kind::Hud, false, {}, ""}, false},
        {"hud_scale50/", {Kind::Hud, false, {{"Render_Scale", 3.0f}}, ""}, false},
        {"hud_moving/", {Kind::Hud, true, {kPerson}, ""}, false},
        {"hud_debris/", {Kind::Hud, true, {kPerson, kFragment, kDebrisFull}, "hud_moving/"}, false},
        {"hud_sparks/", {Kind::Hud, true, {kPerson, kSparks, kDebrisFull}, "hud_moving/"}, true},
        {"hud_moving_person/", {Kind::Hud, true, {kPerson, kPersonAuto}, "", true}, false},
    };
    const int sizes[][2] = {{1280, 720}, {1920, 1080}};
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        for (const Row& r : rows) {
            if (r.only1080p && s[0] != 1920) continue;
            const std::string name = r.prefix + size;
            auto* bench = benchmark::RegisterBenchmark(name.c_str(), BM_Frames, name, r.run, s[0], s[1]);
            bench->Unit(benchmark::kMillisecond)->UseRealTime();
            // The moving runs measure the same frames of the clip, layer on and off alike.
            if (gFixedFrames > 0)
                bench->Iterations(gFixedFrames);
            else if (r.run.moving)
                bench->Iterations(kMovingMeasured);
            else
                bench->MinTime(1.0);
        }
    }

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [name, runs] : gFpsRuns) gFps[name] = median(runs);
    for (const auto& [name, runs] : gCpuMsRuns) gCpuMsFrame[name] = median(runs);

    std::printf("\n%-24s %8s %12s %14s %11s %14s %12s\n", "run", "fps", "vs passthru", "vs layer off", "cpu ms/fr",
                "cpu vs off", "live pieces");
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        const double base = gFps.count("passthrough/" + size) ? gFps["passthrough/" + size] : 0.0;
        for (const Row& r : rows) {
            const std::string name = r.prefix + size;
            if (!gFps.count(name)) continue;
            std::printf("%-24s %8.2f %11.3fx", name.c_str(), gFps[name], base > 0 ? gFps[name] / base : 0.0);
            const std::string off = r.run.layerOff + size;
            const bool hasOff = !r.run.layerOff.empty() && gFps.count(off) && gFps[name] > 0.0;
            if (hasOff)
                std::printf(" %+13.1f%%", 100.0 * (gFps[off] / gFps[name] - 1.0));
            else
                std::printf(" %14s", "");
            std::printf(" %11.1f", gCpuMsFrame[name]);
            if (hasOff && gCpuMsFrame[off] > 0.0)
                std::printf(" %+13.1f%% %12d", 100.0 * (gCpuMsFrame[name] / gCpuMsFrame[off] - 1.0), gLivePieces[name]);
            std::printf("\n");
        }
    }
    std::printf("\n%-24s %10s %12s %14s %16s\n", "person mask", "mean", "share > 0.5", "vs hud_moving",
                "fps vs hud_moving");
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        for (const char* prefix : {"hud_moving/", "hud_moving_person/"}) {
            const std::string name = prefix + size, alpha = "hud_moving/" + size;
            if (!gMaskShare.count(name)) continue;
            const MaskShare& m = gMaskShare[name];
            std::printf("%-24s %10.3f %12.3f", name.c_str(), m.mean, m.above);
            if (name != alpha && gMaskShare.count(alpha) && gMaskShare[alpha].above > 0.0)
                std::printf(" %+13.1f%%", 100.0 * (m.above / gMaskShare[alpha].above - 1.0));
            else
                std::printf(" %14s", "");
            if (name != alpha && gFps.count(alpha) && gFps.count(name) && gFps[alpha] > 0.0)
                std::printf(" %15.3fx", gFps[name] / gFps[alpha]);
            std::printf("\n");
        }
    }
    std::printf("\n\"person mask\": the mask field after the timed frames; hud_moving takes it from the\n"
                "keyed clip's alpha, hud_moving_person (Mask Source \"Person (auto)\") from the same clip\n"
                "shown opaque over a wall, found by the segmentation network (its passes spread over\n"
                "frames: PersonMattePass::kNetworkFrames).\n");
    std::printf("\n\"vs layer off\": what the debris layer adds to the same frame without it, in wall-clock\n"
                "time and in process CPU time. Each figure is the median of the runs' repetitions\n"
                "(--benchmark_repetitions=N, with --benchmark_enable_random_interleaving=true so that\n"
                "a change of load on a shared machine falls on every row alike).\n");
    std::printf("\nGL calls of the plugin: totals over all frames after the first (must all be 0),\n"
                "and in the first frame, which makes the targets\n");
    for (const auto& [name, counts] : gPerFrame) {
        const bench::GlCallCounts& first = gFirstFrame[name];
        std::printf("%-24s objects %llu  lookups %llu  readbacks %llu   | first frame: objects %llu  lookups %llu\n",
                    name.c_str(), counts.objectsCreated, counts.uniformLookups, counts.readbacks, first.objectsCreated,
                    first.uniformLookups);
    }
    printPassTimes();
    return 0;
}
