// Cost of a frame at output shapes from an LED column to an LED strip, next to 16:9
// outputs: milliseconds per frame (glFinish after each) and the ratio to the 16:9 frame
// of the same pixel count class. The analysis field's row limit keeps every shape
// within a few times a 16:9 frame.
//
//   shape_cost [frames per shape, default 4]
#include "EglContext.h"
#include "TestHost.h"
#include "ffgl/EntryPoint.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace testsupport;

namespace {

// Milliseconds per frame of the HUD at its defaults on a width x height output, or a
// negative number when a frame failed.
double frameMs(Host& host, int width, int height, int frames)
{
    void* fx = host.Instantiate(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!fx) return -1.0;
    HostTexture input = HostTexture::Rgba8Solid(320, 180, 200, 120, 60, 255);
    HostFramebuffer output(width, height);
    double total = 0.0;
    bool ok = true;
    for (int frame = -2; frame < frames; ++frame) {
        host.SetTime(fx, (frame + 2) / 60.0);
        const auto start = std::chrono::steady_clock::now();
        ok = ok && host.Process(fx, input, output) == FF_SUCCESS;
        glFinish();
        if (frame >= 0)
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    host.Deinstantiate(fx);
    return ok ? total / frames : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    EglContext context;
    if (!context.create() || !context.makeCurrent() || !loadGlEntryPoints()) {
        std::fprintf(stderr, "shape_cost: no headless GL context\n");
        return 2;
    }
    Host host(&plugMain);
    host.Initialise();
    const double small = frameMs(host, 320, 180, frames);
    const double full = frameMs(host, 1920, 1080, frames);
    std::printf("%-12s %10s %14s %14s\n", "output", "ms/frame", "x 320x180", "x 1920x1080");
    const int shapes[][2] = {{320, 180}, {1920, 1080}, {1080, 1920}, {1, 16384}, {16, 546},  {16, 547},
                             {64, 1080}, {1, 300},     {300, 1},     {16384, 1}, {16384, 16}};
    for (const auto& s : shapes) {
        const double ms = frameMs(host, s[0], s[1], frames);
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", s[0], s[1]);
        if (ms < 0)
            std::printf("%-12s %10s\n", name, "failed");
        else
            std::printf("%-12s %10.1f %14.2f %14.2f\n", name, ms, ms / small, ms / full);
    }
    host.Deinitialise();
    return 0;
}
