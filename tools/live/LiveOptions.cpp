/*
 * Turns argv into one Options value and refuses combinations that could not run.
 * ParseCommandLine() declares the shared options and the live tool's own on one
 * render::CommandLine, whose callbacks fill the Options as arguments are read. finish() then
 * judges the set as a whole, which has to wait for the last argument because options may come in
 * any order. Refusals leave as render::UsageError. The help text is a constant, kept in step with
 * the options by hand.
 */
#include "LiveOptions.h"

#include "OptionValues.h"
#include "StandardStream.h"
#include "ToolError.h"

#include <cctype>

namespace live {
namespace {

// The text starts right after the opening bracket, so it has no blank first line. A closing
// bracket followed directly by a double quote would end the raw string early; keep that pair out
// of the text. The 120 frames named for --bench repeat kDefaultBenchFrames, so change both
// together.
const char kUsage[] = R"(usage: vivor_live [options] [CLIP]

Shows the Vivor ERA effect live in a window, driven as a host drives it, with a panel of
every parameter. CLIP is any video, image sequence or still vivor_render reads, played
in a loop; without one the built-in clip plays.

Input
  --camera DEVICE       a camera through FFmpeg's device input, e.g. /dev/video0
  --camera-format F     FFmpeg's input format for --camera (default v4l2, the Linux
                        camera input), e.g. mjpeg or nut for a stream on a named pipe
  -i, --input CLIP      the same as CLIP; - reads it from standard input (played once:
                        the run ends at its end, as a pipe cannot be played again)
  -s, --size WxH        the effect's output size (default: the input's)
  --fps N               rate of stills, image sequences and the built-in clip (30); a
                        fraction such as 30000/1001 too; 29.97, 59.94 and 23.976 are
                        taken as 30000/1001, 60000/1001 and 24000/1001
  --bpm N               tempo sent to the module (default 120; tap tempo in the panel)
Effect
  --set Name=Value      a parameter by name, display name or option label
  --look FILE.json      parameter values by name, as "Save look" writes them; --set wins
  --module PATH         the module to load (default: the one this build made); a name
                        without a folder is the file of that name in the current folder
  --list-params         print the parameter table the host sees and exit
Window
  --window WxH          the window's size (default: the picture's, at most 960 wide,
                        beside the panel)
  --background B        behind keyed parts: checker (default), black, white, grey or
                        #RRGGBB
Runs that end by themselves
  --frames N            play N frames of the clip on its clock (every frame, none
                        dropped; paused frames count), then exit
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
                        the panel, by its label), "20 quit". Frame N is the run's
                        Nth frame, with --frames or without (while a script runs no
                        frame is dropped): the clip's frame N until a pause or a
                        restart. Paused, the picture holds and the count goes on,
                        one a frame period ("10 pause", "11 step", "12 play" shows
                        clip frame 11 at frame 12); after "restart" the count goes
                        on and the clip starts again at its frame 1. A snapshot
                        named with a frame field (snap_%04d.png) is named by the
                        clip frame it holds. The script is done when its last line
                        has run; --frames ends the run, paused or not. Every line is
                        checked before the first frame: "size" and "bpm" take what
                        --size and --bpm take, "set" and "look" what --set and --look
                        take (a look the script saves first is read at its line)
  --bench               --frames frames (default 120), in turns through the effect
                        alone and through the window; prints both rates and their ratio
  --version             print the version and the FFmpeg libraries in use
  -h, --help            this text
  --                    ends the options: what follows is the input, whatever it looks like

Keys: space pauses, right arrow steps one frame, S saves a snapshot (snapshot_0001.png
... in the current folder, numbered on after those there), F shows the picture alone on
the whole screen, Esc quits. "Save look" asks before it replaces a file.

Files: --snapshot and a script's snapshot, screenshot and save are checked before
anything plays: one that exists is refused without -y, the clip played is never one
(by any path), a folder that cannot be made or written is said at once. Files are
written under a temporary name and renamed when complete; a symbolic link is written
through to the file it names.
Exit codes: 0 done (the window closed, Esc, a script's quit or its end, --frames played,
a clip on standard input played to its end); 1 failed (the clip, the camera or the GL
context could not be opened, a file could not be written, a script line failed); 2 bad
command line or script (an output that exists without -y included); 130 after Ctrl-C
(SIGINT), 143 after SIGTERM, 129 after SIGHUP (the process ends by the signal).
)";

// The first conflict found throws, so a command line with several mistakes reports them one at a
// time. The one value filled in here is --bench's frame count.
void finish(Options& o)
{
    // These three play nothing, so "--help --snapshot a.png" is answered without a complaint about
    // the absent --frames.
    if (o.help || o.version || o.listParams) return;
    if (!o.camera.empty() && !o.input.empty())
        throw render::UsageError("one input at a time: --camera " + o.camera + " and \"" + o.input + "\" were given");
    if (!o.cameraFormat.empty() && o.camera.empty())
        throw render::UsageError("--camera-format " + o.cameraFormat + " needs --camera DEVICE");
    // Zero means --frames was not given; such a run has no last frame, and so no moment at which
    // the snapshot is due.
    if (!o.snapshot.empty() && o.frames == 0)
        throw render::UsageError("--snapshot needs --frames N: the frame whose output it writes");
    if (o.bench && !o.snapshot.empty()) throw render::UsageError("--bench writes no files; drop --snapshot");
    // The two turns of --bench read the clip more than once, and what came through a pipe is gone
    // after the first reading.
    if (o.bench && o.input == render::kStdStream)
        throw render::UsageError("--bench needs a clip that can be read again, not standard input");
    // A camera delivers pictures at its own pace and cannot repeat them, so the two turns could
    // not be given the same frames.
    if (o.bench && !o.camera.empty())
        throw render::UsageError("--bench needs a clip or the built-in clip, not a camera");
    // An explicit count wins: --bench alone measures 120 frames, --bench --frames 300 measures
    // 300.
    if (o.bench && o.frames == 0) o.frames = kDefaultBenchFrames;
    // Done while parsing, so a wrong ending is refused before N frames have been played for it.
    if (!o.snapshot.empty()) CheckPngName(o.snapshot, "--snapshot");
}

} // namespace

const char* UsageText() { return kUsage; }

// Compares the last four characters without regard to case: "shot.PNG" passes, "shot.jpg" and
// "shot" throw. `what` opens the message, so pass the option or action the user typed, as finish()
// does.
void CheckPngName(const std::string& path, const std::string& what)
{
    // size() is unsigned: without the length test a name such as "a" would give 1 - 4, a huge
    // offset, and substr() would throw std::out_of_range instead of the usage error.
    std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    // tolower() is undefined for negative values other than EOF, and a plain char holding a UTF-8
    // byte can be negative, hence the cast first.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (end != ".png")
        throw render::UsageError(what + " writes a PNG picture; give a name ending in .png, not \"" + path + "\"");
}

Options ParseCommandLine(int argc, char** argv)
{
    // Has to outlive the parsing: the callbacks below hold it by reference and write to it while
    // Parse() runs.
    Options o;
    render::CommandLine line;
    // Options derives from SharedOptions, so the shared values land in the base part of the same
    // object.
    render::AddSharedOptions(line, o);
    line.Flag({"--bench"}, [&] { o.bench = true; });
    line.Flag({"--overwrite", "-y"}, [&] { o.overwrite = true; });
    line.Valued({"--camera"}, [&](const std::string& v) { o.camera = v; });
    line.Valued({"--camera-format"}, [&](const std::string& v) { o.cameraFormat = v; });
    line.Valued({"--snapshot"}, [&](const std::string& v) { o.snapshot = v; });
    line.Valued({"--script"}, [&](const std::string& v) { o.script = v; });
    line.Valued({"--window"}, [&](const std::string& v) { o.window = render::ParseSize(v, "--window"); });
    line.Parse(argc, argv, [&](const std::string& input) { render::SetInput(o, input); });
    // Has to follow Parse(): run earlier, it would see the defaults and let each combination pass.
    finish(o);
    return o;
}

} // namespace live
