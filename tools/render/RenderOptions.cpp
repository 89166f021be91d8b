#include "RenderOptions.h"

#include "FramePattern.h"
#include "LookFile.h"
#include "ToolError.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace render {
namespace {

const char kUsage[] = R"(usage: vivor_render [options] [INPUT]

Renders the Vivor ERA effect over a clip by driving the built module as a host does.
INPUT is a video or image file, a numbered image sequence (shots/img_%04d.png) or a
still; without one the built-in clip is used.

Output
  -o, --out FILE        .mp4 (H.264 over --background), .mov (keeps alpha) or a PNG
                        sequence (frames/frame_%04d.png)
  --codec png|prores    codec of a .mov: PNG (default) or ProRes 4444
  --sheet FILE.png      contact sheet of evenly spaced frames with their times
  --sheet-frames N      frames on the contact sheet (default 12)
  --background B        behind keyed parts of the .mp4 and the sheet: checker
                        (default), black, white, grey or #RRGGBB
Input
  -i, --input FILE      the same as INPUT
  --frames N            frames to render (default: the whole clip; 90 of a still
                        or the built-in clip)
  --start SECONDS       where in the clip to begin
  --size WxH            output size; the input is scaled to fit, keeping its shape
  --fps N               frame rate of stills, image sequences and the built-in clip (30)
  --bpm N               tempo sent to the module (default 120)
Effect
  --set Name=Value      a parameter by name, display name or option label, e.g.
                        --set Hue=0.6 --set "Studio 3D=0.8" --set "Render Scale=50%"
  --ramp Name=from:to   a range parameter moving from one value to another over the clip
  --look FILE.json      parameter values by name, as vivor_live saves them; --set and
                        --ramp win over the look
  --list-params         print the parameter table the host sees and exit
  --module PATH         the module to load (default: the one this build made)
  --wall-clock          let the effect run on its own clock instead of the clip's time
Other
  --bench               render --frames frames (default 120) without writing files and
                        print frames per second next to a passthrough, with pass times
  --quiet               no progress line and no summary
  -h, --help            this text

Exit codes: 0 done, 1 failed, 2 bad command line.
)";

int parseInt(const std::string& text, const std::string& option, int min, int max)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max)
        throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", not \"" + text + "\"");
    return static_cast<int>(value);
}

double parseNumber(const std::string& text, const std::string& option, double min, double max)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < min || value > max) {
        char range[64];
        std::snprintf(range, sizeof(range), "%g to %g", min, max);
        throw UsageError(option + " needs a number from " + range + ", not \"" + text + "\"");
    }
    return value;
}

Size parseSize(const std::string& text)
{
    const size_t x = text.find('x');
    if (x == std::string::npos) throw UsageError("--size needs WIDTHxHEIGHT, e.g. 1280x720, not \"" + text + "\"");
    return {parseInt(text.substr(0, x), "--size width", 16, 8192),
            parseInt(text.substr(x + 1), "--size height", 16, 8192)};
}

ParameterRequest parseSet(const std::string& text)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        throw UsageError("--set needs Name=Value, e.g. --set Hue=0.6, not \"" + text + "\"");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

RampRequest parseRamp(const std::string& text)
{
    const size_t eq = text.find('=');
    const size_t colon = eq == std::string::npos ? eq : text.find(':', eq);
    if (eq == 0 || colon == std::string::npos || colon == eq + 1 || colon + 1 == text.size())
        throw UsageError("--ramp needs Name=from:to, e.g. --ramp Hue=0:1, not \"" + text + "\"");
    return {text.substr(0, eq), text.substr(eq + 1, colon - eq - 1), text.substr(colon + 1)};
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
    return true;
}

OutputKind outputKindOf(const std::string& path)
{
    if (endsWith(path, ".mp4")) return OutputKind::Mp4;
    if (endsWith(path, ".mov")) return OutputKind::Mov;
    if (endsWith(path, ".png")) {
        if (!IsFramePattern(path))
            throw UsageError("a PNG sequence needs a frame number in its name, e.g. frames/frame_%04d.png, not \"" +
                             path + "\"");
        return OutputKind::PngSequence;
    }
    throw UsageError("--out \"" + path + "\" must end in .mp4, .mov or .png (a sequence like frame_%04d.png)");
}

// Checks between options once all are read.
void finish(Options& o)
{
    if (o.help || o.listParams) return;
    if (!o.output.empty()) o.outputKind = outputKindOf(o.output);
    if (o.movCodec != "png" && o.movCodec != "prores")
        throw UsageError("--codec is png or prores, not \"" + o.movCodec + "\"");
    if (o.movCodec != "png" && o.outputKind != OutputKind::Mov) throw UsageError("--codec applies to a .mov output");
    if (!o.sheet.empty() && !endsWith(o.sheet, ".png")) throw UsageError("--sheet needs a .png file name");
    if (o.bench && (!o.output.empty() || !o.sheet.empty()))
        throw UsageError("--bench writes no files; drop --out and --sheet");
    if (!o.bench && o.output.empty() && o.sheet.empty())
        throw UsageError("nothing to write: give --out FILE and/or --sheet FILE.png (see --help)");
}

} // namespace

const char* UsageText() { return kUsage; }

Options ParseCommandLine(int argc, char** argv)
{
    Options o;
    const std::map<std::string, bool*> flags = {
        {"--list-params", &o.listParams}, {"--bench", &o.bench}, {"--quiet", &o.quiet},
        {"--wall-clock", &o.wallClock},   {"--help", &o.help},   {"-h", &o.help}};
    const auto store = [](std::string& field) { return [&field](const std::string& v) { field = v; }; };
    const std::map<std::string, std::function<void(const std::string&)>> valued = {
        {"--out", store(o.output)},
        {"-o", store(o.output)},
        {"--codec", store(o.movCodec)},
        {"--sheet", store(o.sheet)},
        {"--module", store(o.module)},
        {"--input", store(o.input)},
        {"-i", store(o.input)},
        {"--sheet-frames", [&](const std::string& v) { o.sheetFrames = parseInt(v, "--sheet-frames", 1, 64); }},
        {"--frames", [&](const std::string& v) { o.frames = parseInt(v, "--frames", 1, 10000000); }},
        {"--start", [&](const std::string& v) { o.start = parseNumber(v, "--start", 0.0, 1.0e6); }},
        {"--size", [&](const std::string& v) { o.size = parseSize(v); }},
        {"--bpm", [&](const std::string& v) { o.bpm = parseNumber(v, "--bpm", 1.0, 999.0); }},
        {"--fps", [&](const std::string& v) { o.fps = parseNumber(v, "--fps", 1.0, 240.0); }},
        {"--background", [&](const std::string& v) { o.background = ParseBackground(v); }},
        {"--set", [&](const std::string& v) { o.sets.push_back(parseSet(v)); }},
        {"--ramp", [&](const std::string& v) { o.ramps.push_back(parseRamp(v)); }},
        {"--look", [&](const std::string& v) { o.look = ReadLook(v); }},
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const auto option = valued.find(eq == std::string::npos ? arg : arg.substr(0, eq));
        if (flags.count(arg)) {
            *flags.at(arg) = true;
        } else if (option != valued.end() && eq != std::string::npos) {
            option->second(arg.substr(eq + 1));
        } else if (option != valued.end()) {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value (see --help)");
            option->second(argv[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option \"" + arg + "\" (see --help)");
        } else if (!o.input.empty()) {
            throw UsageError("one input at a time: \"" + o.input + "\" and \"" + arg + "\" were given");
        } else {
            o.input = arg;
        }
    }
    finish(o);
    return o;
}

} // namespace render
