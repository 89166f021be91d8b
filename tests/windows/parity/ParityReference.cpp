// The Linux side of the DLL parity check.
//   vivor_parity render <VivorERA.so> <folder>   writes the input pictures (the built-in
//       clip) to <folder>/input and the module's frames of every case to <folder>/linux;
//   vivor_parity compare <folder>                compares <folder>/windows, rendered by the
//       DLL from those inputs, with <folder>/linux and writes <folder>/difference.
// Exit code 0 when every frame passed, 1 otherwise, 2 for bad usage.
#include "EglContext.h"
#include "ParityCases.h"
#include "SyntheticClip.h"
#include "TestHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace parity;

// Every case is rendered even if an earlier one failed, whereas trouble with the context, the
// module or the input files ends the run at once.
int Render(const std::string& module, const fs::path& folder)
{
    // The effect's time follows the host's; the module reads the switch once, when loaded.
    setenv("FX_DEMO_CLOCK", "1", 1);
    // Declared first so that it is destroyed last. It must be current before the module is
    // initialised and before RenderCase creates GL objects.
    testsupport::EglContext context;
    if (!context.create() || !context.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        std::printf("FAIL: no headless GL context: %s\n", context.error().c_str());
        return 1;
    }
    std::string error;
    const testsupport::PlugMainFn plugMain = testsupport::PluginModule::Load(module, &error);
    if (!plugMain) {
        std::printf("FAIL: %s does not load: %s\n", module.c_str(), error.c_str());
        return 1;
    }
    ModuleHost host(plugMain);
    if (!host.Initialise()) {
        std::printf("FAIL: initialise refused\n");
        return 1;
    }

    fs::create_directories(folder / "input");
    fs::create_directories(folder / "linux");
    testsupport::SyntheticClip clip;
    clip.width = kWidth;
    clip.height = kHeight;
    std::vector<Picture> inputs;
    for (int n = 0; n < kInputFrames; ++n) {
        // The frames are rendered from these pictures in memory. The PAM stores the same bytes
        // without loss, so a reader of the file starts from identical input.
        inputs.push_back(Picture{kWidth, kHeight, clip.Frame(n)});
        const fs::path path = folder / "input" / (InputName(n) + ".pam");
        if (!WritePam(path.string(), inputs.back()) ||
            !WritePng(fs::path(path).replace_extension(".png").string(), inputs.back())) {
            std::printf("FAIL: cannot write %s\n", path.c_str());
            return 1;
        }
    }

    int failures = 0;
    for (const Case& c : Cases()) {
        std::vector<Picture> frames;
        // RenderCase has filled the frames before the first fault is printed, so they can be saved
        // below even for a failed case.
        for (const std::string& fault : RenderCase(host, c, inputs, frames)) {
            std::printf("FAIL: %s\n", fault.c_str());
            ++failures;
        }
        // The count comes from the vector, not from the case, because a fault can end a case
        // early. Index n still matches the frame number, as frames are appended in order.
        for (size_t n = 0; n < frames.size(); ++n) {
            const fs::path path = folder / "linux" / FrameName(c, static_cast<int>(n));
            WritePam(path.string() + ".pam", frames[n]);
            WritePng(path.string() + ".png", frames[n]);
        }
    }
    host.Deinitialise();
    std::printf("%s reference frames of VivorERA.so in %s\n", failures ? "FAIL:" : "ok:  ", (folder / "linux").c_str());
    return failures ? 1 : 0;
}

// Goes through the same case table as Render, so the file names agree on both sides without a list
// being stored.
int Compare(const fs::path& folder)
{
    fs::create_directories(folder / "difference");
    int frames = 0, failures = 0;
    for (const Case& c : Cases()) {
        // The frame counter is advanced in the loop header, so a missing frame is counted too when
        // the body skips ahead.
        for (int n = 0; n < c.frames; ++n, ++frames) {
            const std::string name = FrameName(c, n);
            const Picture linux = ReadPam((folder / "linux" / (name + ".pam")).string());
            const Picture windows = ReadPam((folder / "windows" / (name + ".pam")).string());
            if (!linux || !windows) {
                std::printf("FAIL: %s: %s frame missing\n", name.c_str(), !linux ? "Linux" : "Windows");
                ++failures;
                continue;
            }
            // This call is found through its Picture arguments, because the function's own name
            // hides the other Compare from plain lookup.
            const Difference d = Compare(linux, windows, kTolerance);
            // At 320 x 180 there are 57600 pixels and a share of 0.999 asks for 57542.4, so 57543
            // must be within tolerance and at most 57 may be off.
            const bool pass = d.withinTolerance >= kRequiredShare;
            failures += pass ? 0 : 1;
            std::printf("%s %s: %.3f %% of pixels within %d/255 (largest difference %d/255)\n",
                        pass ? "ok:  " : "FAIL:", name.c_str(), 100.0 * d.withinTolerance, kTolerance, d.largest);
            // With a gain of 32 a difference of 2 shows as 64, and anything from 8 up is clamped
            // to 255.
            WritePng((folder / "difference" / (name + ".png")).string(), DifferencePicture(linux, windows, 32));
        }
    }
    // Each frame adds at most one failure, so the subtraction gives the number that matched.
    std::printf("DllParity: %d of %d frames %s (need %.1f %% of pixels within %d/255)\n", frames - failures, frames,
                failures ? "match, FAILED" : "match", 100.0 * kRequiredShare, kTolerance);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // The argument count includes the program name, so render takes two arguments after the mode
    // and compare takes one. Anything else falls through to the usage text.
    if (mode == "render" && argc == 4) return Render(argv[2], argv[3]);
    if (mode == "compare" && argc == 3) return Compare(argv[2]);
    std::fprintf(stderr,
                 "usage: vivor_parity render <VivorERA.so> <folder>\n"
                 "       vivor_parity compare <folder>\n");
    return 2;
}
