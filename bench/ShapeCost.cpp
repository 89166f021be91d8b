// Cost of a frame at output shapes from an LED column to an LED strip, each next to a
// 16:9 output of the same number of pixels: milliseconds per frame (glFinish after
// each), the mean and the slowest, and the ratio shape / 16:9 of both. The frames of a
// shape and of its 16:9 twin alternate, so that both see the same load on a busy
// machine. The input is the built-in clip (a walking figure) at 320 x 180; one table
// with the effect at its defaults, one with every analysis on (the person's mask,
// motion, both reliefs and the debris layer). The analysis field's texel budget keeps
// every shape near the cost of its 16:9 twin; what remains is per-pixel work and
// fixed per-frame costs.
//
//   shape_cost [frames per shape, default 6] [--passes=WxH]
//
// --passes=WxH times only that output and its twin, and after the timed frames prints
// the milliseconds of every pass (glFinish on both sides of each draw, named by the
// program's debug label) in both, to see where a shape's cost goes.
#include "EglContext.h"
#include "PassProfiler.h"
#include "SyntheticClip.h"
#include "TestHost.h"
#include "ffgl/EntryPoint.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

struct Shape {
    int width, height;
};

// A 16:9 output of about the same number of pixels, at least 1 x 1.
Shape Wide(Shape s)
{
    const double pixels = static_cast<double>(s.width) * s.height;
    const int w = std::max(1, static_cast<int>(std::lround(std::sqrt(pixels * 16.0 / 9.0))));
    return {w, std::max(1, static_cast<int>(std::lround(pixels / w)))};
}

// Milliseconds of the timed frames of one output.
struct Timing {
    double mean = 0.0;
    double slowest = 0.0;
    bool ok = true;
};

// Parameter values by name; option values are label indices.
using Settings = std::vector<std::pair<const char*, float>>;

// One instance of the effect on its own output.
struct Output {
    Shape shape;
    void* fx = nullptr;
    std::unique_ptr<HostFramebuffer> framebuffer;
    std::vector<double> ms;
    bool ok = true;
    bench::FramePasses passes; // mean ms per frame of each pass, when profiled
};

// Frames whose draws are bracketed after the timed ones, when passes are asked for.
constexpr int kProfiledFrames = 3;

// Times `frames` frames of `a` and of `b` in turn, after three untimed frames each
// (targets made, histories warm); the input changes every frame, as a camera's does.
// With `profile`, then kProfiledFrames more of each with every draw bracketed.
void TimePair(Host& host, const std::vector<HostTexture>& clip, const Settings& settings, Output& a, Output& b,
              int frames, bool profile)
{
    for (Output* o : {&a, &b}) {
        o->fx = host.Instantiate(static_cast<uint32_t>(o->shape.width), static_cast<uint32_t>(o->shape.height));
        o->ok = o->fx != nullptr;
        for (const auto& [name, value] : settings) o->ok = o->ok && host.SetParameter(o->fx, name, value) == FF_SUCCESS;
        o->framebuffer = std::make_unique<HostFramebuffer>(o->shape.width, o->shape.height);
    }
    constexpr int kWarmUp = 3;
    for (int frame = -kWarmUp; frame < frames; ++frame) {
        const HostTexture& input = clip[static_cast<size_t>(frame + kWarmUp) % clip.size()];
        for (Output* o : {&a, &b}) {
            if (!o->ok) continue;
            host.SetTime(o->fx, (frame + kWarmUp) / 60.0);
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            o->ok = host.Process(o->fx, input, *o->framebuffer) == FF_SUCCESS;
            glFinish();
            if (frame >= 0)
                o->ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    for (int k = 0; profile && k < kProfiledFrames; ++k) {
        const HostTexture& input = clip[static_cast<size_t>(frames + kWarmUp + k) % clip.size()];
        for (Output* o : {&a, &b}) {
            if (!o->ok) continue;
            host.SetTime(o->fx, (frames + kWarmUp + k) / 60.0);
            bench::ArmPassProfiler(bench::Bracket::Finish);
            o->ok = host.Process(o->fx, input, *o->framebuffer) == FF_SUCCESS;
            for (const auto& [label, pass] : bench::CollectPassTimes()) {
                o->passes[label].draws = pass.draws;
                o->passes[label].ms += pass.ms / kProfiledFrames;
            }
            bench::ArmPassProfiler(bench::Bracket::Off);
        }
    }
    for (Output* o : {&a, &b}) {
        if (o->fx) host.Deinstantiate(o->fx);
        o->framebuffer.reset();
    }
}

Timing Summary(const Output& o)
{
    Timing t;
    t.ok = o.ok && !o.ms.empty();
    if (!t.ok) return t;
    for (double ms : o.ms) t.mean += ms;
    t.mean /= static_cast<double>(o.ms.size());
    t.slowest = *std::max_element(o.ms.begin(), o.ms.end());
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 6;
    Shape only{0, 0};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--passes=", 9) == 0) {
            if (std::sscanf(argv[i] + 9, "%dx%d", &only.width, &only.height) != 2 || only.width < 1 ||
                only.height < 1) {
                std::fprintf(stderr, "shape_cost: --passes=WxH, e.g. --passes=1x16384\n");
                return 2;
            }
        } else {
            frames = std::max(1, std::atoi(argv[i]));
        }
    }
    EglContext context;
    if (!context.create() || !context.makeCurrent() || !loadGlEntryPoints()) {
        std::fprintf(stderr, "shape_cost: no headless GL context\n");
        return 2;
    }
    Host host(&plugMain);
    host.Initialise();
    SyntheticClip clipSource;
    std::vector<HostTexture> clip;
    for (int i = 0; i < 8; ++i) {
        const std::vector<uint8_t> rgba = clipSource.Frame(i * 3);
        clip.push_back(HostTexture::Rgba8(clipSource.width, clipSource.height, rgba.data()));
    }

    std::vector<Shape> shapes = {{320, 180}, {1920, 1080}, {1080, 1920}, {1, 16384},  {16, 546}, {16, 547},  {64, 1080},
                                 {1, 300},   {300, 1},     {16384, 1},   {16384, 16}, {4, 2000}, {3840, 160}};
    const bool profile = only.width > 0;
    if (profile) shapes = {only};
    const std::pair<const char*, Settings> looks[] = {
        {"defaults", {}},
        {"person mask, motion, both reliefs, sparks debris",
         {{"Scope", 1.0f},
          {"Motion_Mode", 1.0f},
          {"Volume_3D", 0.8f},
          {"Studio_3D", 0.5f},
          {"Material", 9.0f},
          {"Debris", 1.0f}}},
    };
    for (const auto& [lookName, settings] : looks) {
        std::printf("%s: %d timed frames per output, ms per frame\n", lookName, frames);
        std::printf("%-12s %8s %8s   %-12s %8s %8s   %10s %10s\n", "output", "mean", "slowest", "16:9 twin", "mean",
                    "slowest", "x mean", "x slowest");
        for (const Shape& s : shapes) {
            Output shape;
            shape.shape = s;
            Output twin;
            twin.shape = Wide(s);
            TimePair(host, clip, settings, shape, twin, frames, profile);
            const Timing a = Summary(shape), b = Summary(twin);
            char name[32], twinName[32];
            std::snprintf(name, sizeof name, "%dx%d", s.width, s.height);
            std::snprintf(twinName, sizeof twinName, "%dx%d", twin.shape.width, twin.shape.height);
            if (!a.ok || !b.ok) {
                std::printf("%-12s %8s %8s   %-12s %8s\n", name, a.ok ? "" : "failed", "", twinName,
                            b.ok ? "" : "failed");
                continue;
            }
            std::printf("%-12s %8.2f %8.2f   %-12s %8.2f %8.2f   %10.2f %10.2f\n", name, a.mean, a.slowest, twinName,
                        b.mean, b.slowest, a.mean / b.mean, a.slowest / b.slowest);
            if (!profile) continue;
            std::map<std::string, std::pair<bench::PassTime, bench::PassTime>> rows;
            for (const auto& [label, pass] : shape.passes) rows[label].first = pass;
            for (const auto& [label, pass] : twin.passes) rows[label].second = pass;
            std::printf("  %-56s %6s %8s   %6s %8s\n", "pass (ms per frame)", "draws", name, "draws", twinName);
            for (const auto& [label, pair] : rows)
                std::printf("  %-56s %6d %8.2f   %6d %8.2f\n", label.c_str(), pair.first.draws, pair.first.ms,
                            pair.second.draws, pair.second.ms);
        }
        std::printf("\n");
    }
    host.Deinitialise();
    return 0;
}
