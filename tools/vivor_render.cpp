// Renders the effect over the built-in clip, driving the built module through plugMain
// in a headless GL context as a host would, and saves frames and a contact sheet.
//
//   vivor_render [--frames N] [--size WxH] [--out DIR] [--every K]
//                [--set Name=Value]... [--module PATH] [--wall-clock]
#include "EglContext.h"
#include "SyntheticClip.h"
#include "TestHost.h"
#include "common/PngWriter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// The defaults save 6 of 48 frames; parse() checks the ranges after all arguments are read.
struct Options {
    int frames = 48;
    int width = 640;
    int height = 360;
    int every = 8;
    std::string out = "out";
    std::string module;
    bool wallClock = false;
    std::vector<std::pair<std::string, float>> params;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: vivor_render [--frames N] [--size WxH] [--out DIR] [--every K]\n"
                 "                    [--set Name=Value]... [--module PATH] [--wall-clock]\n");
}

// Returns false for an unknown option. An option that lacks its value falls through to the same
// branch, since its test requires hasValue.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--frames" && hasValue) {
            // Text that is not a number becomes 0, which the range check at the end rejects.
            o.frames = std::atoi(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2) return false;
        } else if (arg == "--out" && hasValue) {
            o.out = argv[++i];
        } else if (arg == "--every" && hasValue) {
            o.every = std::atoi(argv[++i]);
        } else if (arg == "--module" && hasValue) {
            o.module = argv[++i];
        } else if (arg == "--set" && hasValue) {
            const std::string kv = argv[++i];
            // Splits at the first equals sign, so "Mix=0.5" gives the name "Mix" and the value
            // 0.5.
            const size_t eq = kv.find('=');
            if (eq == std::string::npos) return false;
            o.params.emplace_back(kv.substr(0, eq), std::strtof(kv.c_str() + eq + 1, nullptr));
        } else if (arg == "--wall-clock") {
            o.wallClock = true;
        } else {
            return false;
        }
    }
    // The lower bound of 16 also keeps the half-size thumbnails from being empty.
    return o.frames > 0 && o.width >= 16 && o.height >= 16 && o.width <= 8192 && o.height <= 8192 && o.every > 0;
}

// GL rows start at the bottom; image files start at the top.
std::vector<uint8_t> flipRows(const std::vector<uint8_t>& rgba, int width, int height)
{
    // Row y lands in row height - 1 - y, so in a picture 360 rows high row 0 becomes row 359. The
    // input must hold width * height * 4 bytes.
    std::vector<uint8_t> out(rgba.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[static_cast<size_t>(height - 1 - y) * row], &rgba[static_cast<size_t>(y) * row], row);
    return out;
}

// Premultiplied frame composited over a dark checkerboard, so keyed areas show.
std::vector<uint8_t> overCheckerboard(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> out(rgba.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 4;
            // Cells are 16 pixels wide: x = 0 to 15 in the top row gives 24, and x = 16 gives 40.
            const int bg = ((x / 16 + y / 16) % 2) ? 40 : 24;
            const int inv = 255 - rgba[i + 3];
            // The colour already includes its alpha, so just the background is scaled. Colour 100
            // at alpha 128 over 40 gives 100 + 40 * 127 / 255 = 119. The sum stays within 255 as
            // long as the colour does not exceed its alpha.
            for (int c = 0; c < 3; ++c) out[i + c] = static_cast<uint8_t>(rgba[i + c] + bg * inv / 255);
            out[i + 3] = 255;
        }
    }
    return out;
}

} // namespace

// Returns 2 for a bad command line or an unknown parameter, and 1 when the context, the module, a
// frame or its file fails.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    // The effect follows this tool's timeline (30 fps) unless asked for the wall clock.
    if (!o.wallClock) setenv("FX_DEMO_CLOCK", "1", 1);

    // Declared before the texture and the framebuffer so that it is destroyed after them; it must
    // also be current before the effect is instantiated.
    testsupport::EglContext context;
    if (!context.create() || !context.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        std::fprintf(stderr, "vivor_render: no headless GL context: %s\n", context.error().c_str());
        return 1;
    }
    std::string error;
    testsupport::PlugMainFn plugMain = testsupport::PluginModule::Load(o.module, &error);
    if (!plugMain) {
        std::fprintf(stderr, "vivor_render: %s\n", error.c_str());
        return 1;
    }
    testsupport::Host host(plugMain);
    if (!host.Initialise()) {
        std::fprintf(stderr, "vivor_render: initialise failed\n");
        return 1;
    }
    void* fx = host.Instantiate(static_cast<uint32_t>(o.width), static_cast<uint32_t>(o.height));
    if (!fx) {
        std::fprintf(stderr, "vivor_render: instantiate failed\n");
        return 1;
    }
    // Parameters are set in command line order before the first frame, so the whole clip is
    // rendered with them.
    for (const auto& [name, value] : o.params) {
        if (host.SetParameter(fx, name, value) != FF_SUCCESS) {
            std::fprintf(stderr, "vivor_render: no parameter \"%s\"\n", name.c_str());
            host.Deinstantiate(fx);
            return 2;
        }
    }

    // The result is ignored because an existing directory also counts as an error here. Frame 0 is
    // always saved, so an unusable directory shows up at the first write.
    mkdir(o.out.c_str(), 0755);
    testsupport::SyntheticClip clip;
    clip.width = o.width;
    clip.height = o.height;
    testsupport::HostTexture input = testsupport::HostTexture::Rgba8(o.width, o.height, nullptr);
    testsupport::HostFramebuffer output(o.width, o.height);

    // Contact sheet: the saved frames at half size, four to a row.
    const int thumbW = o.width / 2, thumbH = o.height / 2, columns = 4;
    // Both divisions round up: 48 frames at every 8th give 6 pictures, and 6 pictures in 4 columns
    // give 2 rows.
    const int saved = (o.frames + o.every - 1) / o.every;
    const int rows = (saved + columns - 1) / columns;
    // Starts as zeros, so slots without a picture stay transparent.
    std::vector<uint8_t> sheet(static_cast<size_t>(thumbW) * columns * thumbH * rows * 4, 0);

    double renderSeconds = 0.0;
    int failures = 0;
    for (int i = 0; i < o.frames; ++i) {
        input.Upload(clip.Frame(i).data());
        host.SetTime(fx, i / static_cast<double>(clip.fps));
        // The last argument runs from 0 up to 1 and wraps every 2 seconds, which is four beats at
        // 120 BPM. At 30 fps frame 45 gives 0.75.
        host.SetBeat(fx, 120.0f, static_cast<float>(std::fmod(i / static_cast<double>(clip.fps) * 0.5, 1.0)));
        output.Clear(0, 0, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        // A failed frame is counted and the run goes on; the count decides the exit code.
        if (host.Process(fx, input, output) != FF_SUCCESS) ++failures;
        // Waits for the GPU, so the measured time covers the rendering itself and not just the
        // issuing of commands. Upload and readback stay outside the timing.
        glFinish();
        renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        if (i % o.every != 0) continue;
        // Flipping comes first, so the checkerboard is laid out from the top left corner of the
        // saved image.
        const auto picture = overCheckerboard(flipRows(output.ReadRgba8(), o.width, o.height), o.width, o.height);
        char name[64];
        std::snprintf(name, sizeof(name), "/frame_%04d.png", i);
        if (!tools::WritePng(o.out + name, o.width, o.height, picture)) {
            std::fprintf(stderr, "vivor_render: cannot write %s%s\n", o.out.c_str(), name);
            host.Deinstantiate(fx);
            return 1;
        }
        // Frame 40 at every 8th is slot 5, column 1 of row 1; with 320x180 thumbnails it starts at
        // (320, 180).
        const int slot = i / o.every, sx = (slot % columns) * thumbW, sy = (slot / columns) * thumbH;
        // Halves the picture by taking every second pixel of every second row, without averaging.
        // Odd sizes stay in range because the thumbnail size was rounded down.
        for (int y = 0; y < thumbH; ++y)
            for (int x = 0; x < thumbW; ++x)
                for (int c = 0; c < 4; ++c)
                    sheet[((static_cast<size_t>(sy + y) * thumbW * columns) + sx + x) * 4 + c] =
                        picture[(static_cast<size_t>(2 * y) * o.width + 2 * x) * 4 + c];
    }
    host.Deinstantiate(fx);
    host.Deinitialise();

    const std::string sheetPath = o.out + "/contact_sheet.png";
    tools::WritePng(sheetPath, thumbW * columns, thumbH * rows, sheet);
    // The average divides by all frames, failed ones included, since their time was added too.
    std::printf("Rendered %d frames of %dx%d over the built-in clip: %.1f ms per frame, %d failed\n", o.frames, o.width,
                o.height, 1000.0 * renderSeconds / o.frames, failures);
    std::printf("Saved every %d. frame to %s/ and a contact sheet to %s\n", o.every, o.out.c_str(), sheetPath.c_str());
    return failures == 0 ? 0 : 1;
}
