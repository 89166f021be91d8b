#include "LiveOptions.h"

#include "LookFile.h"
#include "OptionValues.h"
#include "ToolError.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace live {
namespace {

const char kUsage[] = R"(usage: vivor_live [options] [CLIP]

Shows the Vivor ERA effect live in a window, driven as a host drives it, with a panel of
every parameter. CLIP is any video, image sequence or still vivor_render reads, played
in a loop; without one the built-in clip plays.

Input
  --camera DEVICE       a camera through FFmpeg's device input, e.g. /dev/video0
  --camera-format F     FFmpeg's input format for --camera (default v4l2, the Linux
                        camera input), e.g. mjpeg or nut for a stream on a named pipe
  --size WxH            the effect's output size (default: the input's)
  --fps N               rate of stills, image sequences and the built-in clip (30)
  --bpm N               tempo sent to the module (default 120; tap tempo in the panel)
Effect
  --set Name=Value      a parameter by name, display name or option label
  --look FILE.json      parameter values by name, as "Save look" writes them; --set wins
  --module PATH         the module to load (default: the one this build made)
Window
  --window WxH          the window's size (default: the picture's, at most 960 wide,
                        beside the panel)
  --background B        behind keyed parts: checker (default), black, white, grey or
                        #RRGGBB
Runs that end by themselves
  --frames N            play N frames of the clip on its clock (every frame, none
                        dropped), then exit
  --snapshot FILE.png   with --frames: the effect's output of frame N, with its alpha
  -y, --overwrite       let --snapshot and the script's files replace files that exist
                        (never the clip played); without it they are refused at once
  --script FILE         UI actions by frame, one a line, each run once frame N has
                        been rendered: "5 set Hue=0.5", "8 look FILE.json", "9 save
                        FILE.json", "10 pause", "11 step", "12 play", "13 restart",
                        "14 snapshot FILE.png", "14 screenshot FILE.png" (the window),
                        "15 bpm 128", "15 tap" (taps keep the clip's time: frames
                        1, 16, 31 and 46 of a 30 fps clip give 120), "16 size WxH",
                        "17 window WxH" (0x0: no pixels, as a window minimised on
                        Windows), "18 minimise", "19 click Save look" (a button of
                        the panel, by its label), "20 quit". Frame N is the clip's
                        frame N, with --frames or without: while a script runs no
                        frame is dropped
  --bench               --frames frames (default 120), in turns through the effect
                        alone and through the window; prints both rates and their ratio
  -h, --help            this text

Keys: space pauses, right arrow steps one frame, S saves a snapshot (snapshot_0001.png
... in the current folder, numbered on after those there), F shows the picture alone on
the whole screen, Esc quits. "Save look" asks before it replaces a file.

Files: --snapshot and a script's snapshot, screenshot and save are checked before
anything plays: one that exists is refused without -y, the clip played is never one
(by any path), a folder that cannot be made or written is said at once. Files are
written under a temporary name and renamed when complete; a symbolic link is written
through to the file it names.
Exit codes: 0 done, 1 failed, 2 bad command line (an output that exists without -y
included).
)";

void finish(Options& o)
{
    if (o.help) return;
    if (!o.camera.empty() && !o.input.empty())
        throw render::UsageError("one input at a time: --camera " + o.camera + " and \"" + o.input + "\" were given");
    if (!o.cameraFormat.empty() && o.camera.empty())
        throw render::UsageError("--camera-format " + o.cameraFormat + " needs --camera DEVICE");
    if (!o.snapshot.empty() && o.frames == 0)
        throw render::UsageError("--snapshot needs --frames N: the frame whose output it writes");
    if (o.bench && !o.snapshot.empty()) throw render::UsageError("--bench writes no files; drop --snapshot");
    if (o.bench && !o.camera.empty())
        throw render::UsageError("--bench needs a clip or the built-in clip, not a camera");
    if (o.bench && o.frames == 0) o.frames = kDefaultBenchFrames;
    if (!o.snapshot.empty()) CheckPngName(o.snapshot, "--snapshot");
}

} // namespace

const char* UsageText() { return kUsage; }

void CheckPngName(const std::string& path, const std::string& what)
{
    std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (end != ".png")
        throw render::UsageError(what + " writes a PNG picture; give a name ending in .png, not \"" + path + "\"");
}

Options ParseCommandLine(int argc, char** argv)
{
    Options o;
    const std::map<std::string, bool*> flags = {{"--bench", &o.bench},  {"--help", &o.help},
                                                {"-h", &o.help},         {"-y", &o.overwrite},
                                                {"--overwrite", &o.overwrite}};
    const auto store = [](std::string& field) { return [&field](const std::string& v) { field = v; }; };
    const std::map<std::string, std::function<void(const std::string&)>> valued = {
        {"--camera", store(o.camera)},
        {"--camera-format", store(o.cameraFormat)},
        {"--snapshot", store(o.snapshot)},
        {"--script", store(o.script)},
        {"--module", store(o.module)},
        {"--frames", [&](const std::string& v) { o.frames = render::ParseInt(v, "--frames", 1, 10000000); }},
        {"--size", [&](const std::string& v) { o.size = render::ParseSize(v, "--size"); }},
        {"--window", [&](const std::string& v) { o.window = render::ParseSize(v, "--window"); }},
        {"--bpm", [&](const std::string& v) { o.bpm = render::ParseNumber(v, "--bpm", 1.0, 999.0); }},
        {"--fps", [&](const std::string& v) { o.fps = render::ParseNumber(v, "--fps", 1.0, 240.0); }},
        {"--background", [&](const std::string& v) { o.background = render::ParseBackground(v); }},
        {"--set", [&](const std::string& v) { o.sets.push_back(render::ParseSet(v)); }},
        {"--look",
         [&](const std::string& v) {
             o.lookPath = v;
             o.look = render::ReadLook(v);
         }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const auto option = valued.find(eq == std::string::npos ? arg : arg.substr(0, eq));
        if (flags.count(arg)) {
            *flags.at(arg) = true;
        } else if (option != valued.end() && eq != std::string::npos) {
            option->second(arg.substr(eq + 1));
        } else if (option != valued.end()) {
            if (i + 1 >= argc) throw render::UsageError(arg + " needs a value (see --help)");
            option->second(argv[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw render::UsageError("unknown option \"" + arg + "\" (see --help)");
        } else if (!o.input.empty()) {
            throw render::UsageError("one input at a time: \"" + o.input + "\" and \"" + arg + "\" were given");
        } else {
            o.input = arg;
        }
    }
    finish(o);
    return o;
}

} // namespace live
