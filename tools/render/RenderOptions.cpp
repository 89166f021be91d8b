/*
 * Turns the command line into the Options that the rest of the render obeys, or throws a
 * UsageError saying what to type instead. ParseCommandLine registers one handler per option, lets
 * the parser run them, and then works out what depends on several options together. The kind of
 * output is derived here from the output's name or the given format, and later code branches on
 * that kind rather than on the name. Checks across options wait until parsing is over, so options
 * may come in whatever order.
 */
#include "RenderOptions.h"

#include "FramePattern.h"
#include "LookFile.h"
#include "OptionValues.h"
#include "ToolError.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace render {
namespace {

// Holds literal percent signs (img_%04d.png, 50%), so print it as a string, not as a printf
// format. The defaults quoted in it are typed by hand: 90 and 120 repeat kDefaultFrames and
// kDefaultBenchFrames, 18 and 12 repeat the initial values in Options. Change both places
// together. The raw string ends at the first closing parenthesis directly followed by a double
// quote, so the text cannot contain that pair.
const char kUsage[] = R"(usage: vivor_render [options] [INPUT]

Renders the Vivor ERA effect over a clip by driving the built module as a host does.
INPUT is a video or image file, a numbered image sequence (shots/img_%04d.png), a still,
or - for standard input; without one the built-in clip is used.

Output
  -o, --out FILE        .mp4 (H.264 over --background), .mov (keeps alpha), .webm (VP9,
                        keeps alpha) or a PNG sequence (frames/frame_%04d.png);
                        - writes to standard output in the container of --format
  -f, --format F        container for -o -: mp4, mov or webm
  -y, --overwrite       replace outputs that exist (a PNG sequence's older frames of
                        the same pattern that this render does not write are removed)
  -n, --no-overwrite    refuse outputs that exist (the default)
  --codec png|prores    codec of a .mov: PNG (default) or ProRes 4444
  --crf N               H.264 quality, 0 (lossless) to 51 (worst); default 18
  -compression_level N  zlib level of PNG outputs (the sequence and the sheet): 0
                        (stored, fastest) to 9 (smallest, slowest); default 6, as ffmpeg
  --sheet FILE.png      contact sheet of frames spread evenly over the render, the first
                        and the last included, with their numbers and times
  --sheet-frames N      frames on the contact sheet (default 12)
  --background B        behind keyed parts of the .mp4 and the sheet: checker
                        (default), black, white, grey or #RRGGBB
  --out-start-number N  number of the first frame of a PNG sequence output (default 1)
  -an, --no-audio       leave the input's sound out
Input
  -i, --input FILE      the same as INPUT
  -ss, --start TIME     where in the clip to begin: seconds (1.5) or [hh:]mm:ss[.ms]
  -t, --duration TIME   how much of the clip to render, from --start
  -to, --end TIME       where in the clip to stop (instead of -t)
  --frames N            frames to render at most (default: the whole clip; 90 of a
                        still or the built-in clip; a cover picture: the sound's length)
  --start-number N      first number of an image sequence (default: the first found
                        from 0 to 9999)
  -s, --size WxH        output size; the input is scaled to fit, keeping its shape
  --fps N               frame rate of stills, image sequences and the built-in clip (30);
                        a fraction such as 30000/1001 too; 29.97, 59.94 and 23.976 are
                        taken as 30000/1001, 60000/1001 and 24000/1001
  --bpm N               tempo sent to the module (default 120)
  --allow-errors        exit 0 although the input was damaged (see Exit codes)
Effect
  --set Name=Value      a parameter by name, display name or option label, e.g.
                        --set Hue=0.6 --set "Studio 3D=0.8" --set "Render Scale=50%"
  --ramp Name=from:to   a range parameter moving from one value to another over the clip
  --look FILE.json      parameter values by name, as vivor_live saves them; --set and
                        --ramp win over the look
  --list-params         print the parameter table the host sees and exit
  --module PATH         the module to load (default: the one this build made); a name
                        without a folder is the file of that name in the current folder
  --wall-clock          let the effect run on its own clock instead of the clip's time
Other
  --bench               render --frames frames (default 120) without writing files and
                        print frames per second next to a passthrough, with pass times
  -v, --verbose         print the parameter values applied, the codecs chosen and the
                        contact sheet's frames
  --quiet               no progress line and no summary
  --version             print the version and the FFmpeg libraries in use
  -h, --help            this text
  --                    ends the options: what follows is the input, whatever it looks like

Sound: every audio track of the input is kept, trimmed to the frames rendered: copied
where the output's container holds its codec (from a later --start, from the first
packet at or after the first frame), otherwise encoded (AAC in .mp4, PCM in .mov, Opus
in .webm). A sound file's cover picture (an mp3's), or a video of one frame with a sound
track, is rendered as a still for as long as the sound lasts, at --fps; a video of one
frame without sound is held as a still for --frames (90), and the summary says so. Standard input keeps its sound too: it is read once, and
the sound is taken on the pictures' pass (an .mp4 or .mov whose index comes after its
frames cannot be read from a pipe; give its name). A PNG sequence has no sound. The
summary line says what happened to it.

Image sequences: the files are read from the first number up to the first one missing;
files after such a gap are named in a warning and the render exits 1 (see Exit codes).

Rotation: a clip tagged with a display rotation (phones) is turned upright before the
effect sees it; the output is written upright, with no rotation tag.

Outputs: written under a temporary name and given their final names only when the
render succeeded, all of them or none, so a failed or interrupted render leaves no
output behind and older outputs untouched. Without -y a file made under an output's name
while the render ran is not replaced either: the render exits 1 and keeps its files
beside it (out-kept.mp4, frames/f_%04d-kept.png), as the message says.
The unfinished hidden files of a run that was killed outright (SIGKILL) are removed by
the next run that writes into their folder, which says so. No output may be the input, even with -y,
nor one of the frames of a PNG sequence output. A symbolic link is written through to
the file it names (one that names no file counts as an output that exists).

Exit codes: 0 done; 1 failed (standard output closed by its reader before the video was
complete, e.g. by | head, included), or the input was damaged (decode errors, fewer
frames than the file announces, or a sequence with a gap: what was rendered is still
written; --allow-errors makes this 0); 2 bad command line or an output that exists
without -y; 130 after Ctrl-C (SIGINT), 143 after SIGTERM, 129 after SIGHUP (the process
ends by the signal, no output written).
)";

// Seconds, or [hh:]mm:ss[.fraction], as FFmpeg's tools read times.
double parseTime(const std::string& text, const std::string& option)
{
    // The last argument 1 makes av_parse_time read a duration rather than a date, in microseconds,
    // with a negative return for text it cannot read. It would accept a leading minus, hence the
    // test before it. The upper bound of 1e12 microseconds is 1,000,000 seconds.
    int64_t microseconds = 0;
    if (text.empty() || text[0] == '-' || av_parse_time(&microseconds, text.c_str(), 1) < 0 || microseconds > 1e12)
        throw UsageError(option + " needs a time in seconds (1.5) or [hh:]mm:ss[.ms] (00:01:02.5), not \"" + text +
                         "\"");
    // "00:01:02.5" arrives as 62500000 and leaves as 62.5.
    return static_cast<double>(microseconds) / 1.0e6;
}

// Zero has to be refused here because a duration of 0 in Options stands for no limit: "-t 0" would
// otherwise render the whole clip.
double parseDuration(const std::string& text, const std::string& option)
{
    const double seconds = parseTime(text, option);
    if (seconds <= 0.0) throw UsageError(option + " needs a time above 0, not \"" + text + "\"");
    return seconds;
}

// Only splits the text; from and to stay strings, and whether they are numbers is not checked
// here. "Hue=0:1" has its equals sign at 3 and its colon at 5, which gives "Hue", "0" and "1".
RampRequest parseRamp(const std::string& text)
{
    const size_t eq = text.find('=');
    // The search for the colon starts at the equals sign, so a colon inside the parameter's name
    // does not split it. Without an equals sign the colon becomes npos too, and the one npos test
    // below covers both cases.
    const size_t colon = eq == std::string::npos ? eq : text.find(':', eq);
    // Refuses an empty name ("=0:1"), an empty from ("Hue=:1") and an empty to ("Hue=0:"). A
    // second colon is not caught: it stays in the last part.
    if (eq == 0 || colon == std::string::npos || colon == eq + 1 || colon + 1 == text.size())
        throw UsageError("--ramp needs Name=from:to, e.g. --ramp Hue=0:1, not \"" + text + "\"");
    return {text.substr(0, eq), text.substr(eq + 1, colon - eq - 1), text.substr(colon + 1)};
}

// Only the text is lowered, so the suffix must be passed in lower case. "CLIP.MP4" ends with
// ".mp4", but nothing containing a letter would ever match ".MP4".
bool endsWith(const std::string& text, const std::string& suffix)
{
    // Keeps the unsigned subtraction below from wrapping round when the text is shorter than the
    // suffix.
    if (text.size() < suffix.size()) return false;
    // The cast to unsigned char matters for names with non-ASCII bytes: tolower is undefined for
    // negative values other than EOF.
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
    return true;
}

// Compares exactly, so "MP4" is refused here although a file name may end in .MP4.
OutputKind formatKind(const std::string& format)
{
    if (format == "mp4") return OutputKind::Mp4;
    if (format == "mov") return OutputKind::Mov;
    if (format == "webm") return OutputKind::Webm;
    throw UsageError("--format is mp4, mov or webm, not \"" + format + "\"");
}

// A file name decides the kind by its ending; standard output has none, so there the format
// decides.
OutputKind outputKindOf(const std::string& path, const std::string& format)
{
    if (path == kStdStream) {
        if (format.empty()) throw UsageError("-o - writes to standard output and needs --format mp4, mov or webm");
        // Checked while parsing, before a render could fill the terminal with binary data.
        if (isatty(STDOUT_FILENO))
            throw UsageError("-o - would write the video onto the terminal; pipe it into a program or a file");
        return formatKind(format);
    }
    // With a file name the format is redundant and may only agree with it: "mov" passes for
    // out.mov and throws for out.mp4. A PNG sequence together with a format throws as well, since
    // formatKind yields video kinds only.
    if (!format.empty()) {
        const OutputKind kind = formatKind(format);
        if (!endsWith(path, std::string(".") + ContainerName(kind)))
            throw UsageError("--format " + format + " does not match the name \"" + path + "\"");
    }
    if (endsWith(path, ".mp4")) return OutputKind::Mp4;
    if (endsWith(path, ".mov")) return OutputKind::Mov;
    if (endsWith(path, ".webm")) return OutputKind::Webm;
    // A .png name must carry a number pattern, as one plain name could not hold more than one
    // frame.
    if (endsWith(path, ".png")) {
        if (!IsFramePattern(path))
            throw UsageError("a PNG sequence needs a frame number in its name, e.g. frames/frame_%04d.png, not \"" +
                             path + "\"");
        return OutputKind::PngSequence;
    }
    throw UsageError("--out \"" + path + "\" must end in .mp4, .mov, .webm or .png (a sequence like frame_%04d.png)");
}

// Checks between options once all are read.
void finish(Options& o, const std::string& format, bool refuseOverwrite, bool crfGiven)
{
    // These three requests need no output, so a lone --help must not run into the "nothing to
    // write" error below.
    if (o.help || o.version || o.listParams) return;
    // Refusing is already the default, so the overwrite field cannot show that -n was typed; the
    // separate flag can, whichever of the two came first.
    if (refuseOverwrite && o.overwrite == Overwrite::Allow) throw UsageError("-y and -n contradict each other");
    // Has to come before the checks below that read outputKind. Without --out it stays None, which
    // makes options tied to one kind of output fail there.
    if (!o.output.empty()) o.outputKind = outputKindOf(o.output, format);
    if (o.output.empty() && !format.empty()) throw UsageError("--format applies to -o -");
    // Needs the flag because 18, the default, is also a value a user may type.
    if (crfGiven && o.outputKind != OutputKind::Mp4) throw UsageError("--crf applies to an .mp4 output (H.264)");
    // Comes before the test for the .png ending, which "-" would fail with a less helpful message.
    if (o.sheet == kStdStream) throw UsageError("--sheet needs a file name; the contact sheet cannot go to a pipe");
    if (o.movCodec != "png" && o.movCodec != "prores")
        throw UsageError("--codec is png or prores, not \"" + o.movCodec + "\"");
    if (o.movCodec != "png" && o.outputKind != OutputKind::Mov) throw UsageError("--codec applies to a .mov output");
    if (!o.sheet.empty() && !endsWith(o.sheet, ".png")) throw UsageError("--sheet needs a .png file name");
    if (o.bench && (!o.output.empty() || !o.sheet.empty()))
        throw UsageError("--bench writes no files; drop --out and --sheet");
    // A contact sheet alone is enough to write; --bench is the one mode that may have neither
    // output.
    if (!o.bench && o.output.empty() && o.sheet.empty())
        throw UsageError("nothing to write: give --out FILE and/or --sheet FILE.png (see --help)");
    // The field starts at -1, so 0 counts as a number that was given.
    if (o.startNumber >= 0 && !IsFramePattern(o.input))
        throw UsageError("--start-number applies to an image sequence input such as shots/img_%04d.png");
    if (o.backgroundGiven && o.outputKind != OutputKind::Mp4 && o.sheet.empty())
        throw UsageError("--background applies to an .mp4 output and the contact sheet; .mov, .webm and PNG "
                         "outputs keep the alpha, with nothing behind it");
    if (o.outputStartNumber != 1 && o.outputKind != OutputKind::PngSequence)
        throw UsageError("--out-start-number applies to a PNG sequence output such as frames/frame_%04d.png");
}

} // namespace

const char* UsageText() { return kUsage; }

// outputKindOf puts a dot before this name to get the file ending, so the names must be lower case
// and equal to the endings. Kinds that are not a video container give an empty string, not null.
const char* ContainerName(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Mp4: return "mp4";
    case OutputKind::Mov: return "mov";
    case OutputKind::Webm: return "webm";
    default: return "";
    }
}

Options ParseCommandLine(int argc, char** argv)
{
    Options o;
    std::string format;
    // Record that an option was typed, where its value alone could not tell that from the default.
    // The handlers below capture these locals and the options by reference, so the parser object
    // must not outlive this function.
    bool refuseOverwrite = false, crfGiven = false, compressionGiven = false, sheetFramesGiven = false;
    // Negative means not given; parseTime refuses a leading minus, so a typed time cannot be
    // mistaken for it.
    double end = -1.0;
    CommandLine line;
    AddSharedOptions(line, o);
    line.Flag({"--bench"}, [&] { o.bench = true; });
    line.Flag({"--quiet"}, [&] { o.quiet = true; });
    line.Flag({"--verbose", "-v"}, [&] { o.verbose = true; });
    line.Flag({"--wall-clock"}, [&] { o.wallClock = true; });
    line.Flag({"--overwrite", "-y"}, [&] { o.overwrite = Overwrite::Allow; });
    line.Flag({"--no-overwrite", "-n"}, [&] { refuseOverwrite = true; });
    line.Flag({"--no-audio", "-an"}, [&] { o.noAudio = true; });
    line.Flag({"--allow-errors"}, [&] { o.allowErrors = true; });
    line.Valued({"--out", "-o"}, [&](const std::string& v) { o.output = v; });
    line.Valued({"--format", "-f"}, [&](const std::string& v) { format = v; });
    line.Valued({"--codec"}, [&](const std::string& v) { o.movCodec = v; });
    line.Valued({"--crf"}, [&](const std::string& v) { o.crf = ParseInt(v, "--crf", 0, 51), crfGiven = true; });
    line.Valued({"--compression-level", "-compression_level"}, [&](const std::string& v) {
        o.pngCompression = ParseInt(v, "-compression_level", 0, 9), compressionGiven = true;
    });
    line.Valued({"--sheet"}, [&](const std::string& v) { o.sheet = v; });
    line.Valued({"--sheet-frames"}, [&](const std::string& v) { o.sheetFrames = ParseInt(v, "--sheet-frames", 1, 64), sheetFramesGiven = true; });
    line.Valued({"--start", "-ss"}, [&](const std::string& v) { o.start = parseTime(v, "--start"); });
    line.Valued({"--duration", "-t"}, [&](const std::string& v) { o.duration = parseDuration(v, "-t"); });
    // Kept aside instead of being turned into a duration at once, because --start may follow it on
    // the command line.
    line.Valued({"--end", "-to"}, [&](const std::string& v) { end = parseTime(v, "--end"); });
    line.Valued({"--start-number"},
                [&](const std::string& v) { o.startNumber = ParseInt(v, "--start-number", 0, 1000000000); });
    line.Valued({"--out-start-number"}, [&](const std::string& v) {
        o.outputStartNumber = ParseInt(v, "--out-start-number", 0, 1000000000);
    });
    // Appends, where the other handlers here assign, so several ramps add up.
    line.Valued({"--ramp"}, [&](const std::string& v) { o.ramps.push_back(parseRamp(v)); }, true);
    line.Parse(argc, argv, [&](const std::string& input) { SetInput(o, input); });
    // Options has no end time, so it becomes a length: --start 10 with --end 12.5 gives a duration
    // of 2.5.
    if (end >= 0.0) {
        // A duration above 0 proves that -t was given, as parseDuration lets no zero through.
        if (o.duration > 0.0) throw UsageError("give -t (a duration) or --end (an end time), not both");
        // An end equal to the start is refused too: the difference of 0 would mean no limit.
        if (end <= o.start) throw UsageError("--end needs a time after --start");
        o.duration = end - o.start;
    }
    finish(o, format, refuseOverwrite, crfGiven);
    // Repeats the early return of finish(), which ends only that function; the checks below would
    // otherwise still apply to --help.
    if (o.help || o.version || o.listParams) return o;
    if (sheetFramesGiven && o.sheet.empty())
        throw UsageError("--sheet-frames applies to a contact sheet: give --sheet FILE.png too");
    // Contact sheets are PNG files as well, so the level is accepted for an .mp4 output when a
    // sheet goes with it.
    if (compressionGiven && o.outputKind != OutputKind::PngSequence && o.sheet.empty())
        throw UsageError("-compression_level applies to PNG outputs: a PNG sequence or --sheet");
    return o;
}

} // namespace render
