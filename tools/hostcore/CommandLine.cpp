/*
 * Turns argv into calls on handlers that were declared beforehand. The handlers bound here write
 * into one SharedOptions, which the later checks and printing routines work from. Options have to
 * be declared before Parse runs, since it matches arguments against that table alone. Bad input
 * surfaces as a UsageError whose text names the spelling or value the user typed. The rest turns
 * single values into usable ones: a module path, a frame rate, the version line and the parameter
 * listing.
 */
#include "CommandLine.h"

#include "ClosestName.h"
#include "EffectHost.h"
#include "FrameSource.h"
#include "LookFile.h"
#include "OptionValues.h"
#include "ToolError.h"
#include "VivorVersion.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/avutil.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace render {
namespace {

// Needs a character other than a dash: for "--" alone the search gives npos and substr throws.
std::string bare(const std::string& spelling) { return spelling.substr(spelling.find_first_not_of('-')); }

} // namespace

void CommandLine::Flag(std::vector<std::string> names, std::function<void()> apply)
{
    // The handler is wrapped to drop its string, so flags and valued options share one signature.
    // Parse leaves a flag before it looks at repeatable, so "-h -h" just applies twice.
    mOptions.push_back({std::move(names), false, true, [apply = std::move(apply)](const std::string&) { apply(); }});
}

void CommandLine::Valued(std::vector<std::string> names, std::function<void(const std::string&)> apply,
                         bool repeatable)
{
    mOptions.push_back({std::move(names), true, repeatable, std::move(apply)});
}

// Matches the exact spelling, case included. The result points into mOptions, so declaring another
// option may invalidate it; Parse keeps such pointers for its whole run.
const CommandLine::Option* CommandLine::find(const std::string& spelling) const
{
    for (const Option& option : mOptions)
        for (const std::string& name : option.names)
            if (name == spelling) return &option;
    return nullptr;
}

std::string CommandLine::unknown(const std::string& typed) const
{
    // Long names only, compared without their dashes, so that "-frame" finds "--frames"
    // and "-an" finds nothing rather than "-n".
    std::vector<std::string> longNames;
    for (const Option& option : mOptions)
        for (const std::string& name : option.names)
            if (name.rfind("--", 0) == 0) longNames.push_back(bare(name));
    // An argument of dashes alone ("---") has no letters to compare, and substr would throw on
    // npos, so it gets no suggestion. "--hlep" is compared as "hlep", one swap from "help", and is
    // answered with "--help".
    const size_t letters = typed.find_first_not_of('-');
    const std::string closest = letters == std::string::npos ? "" : ClosestName(typed.substr(letters), longNames);
    return "unknown option \"" + typed + "\"" + (closest.empty() ? "" : " (did you mean \"--" + closest + "\"?)") +
           " (see --help)";
}

// Handlers run as their arguments are read, so when a later argument throws, the effects of the
// earlier ones remain.
void CommandLine::Parse(int argc, char** argv, const std::function<void(const std::string&)>& positional) const
{
    std::vector<std::pair<const Option*, std::string>> given; // single-valued options and their spelling
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            // The end of the options: what follows is named as it is, "-x.mp4" included.
            for (++i; i < argc; ++i) positional(argv[i]);
            return;
        }
        // Only long spellings are split, and at the first '=': "--set=A=0.5" gives "--set" and
        // "A=0.5". "-s=64x64" is looked up whole and refused as unknown.
        const size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string spelling = eq == std::string::npos ? arg : arg.substr(0, eq);
        const Option* option = find(spelling);
        // A lone "-" is let through as a positional argument, because it names standard input.
        if (!option && arg.size() > 1 && arg[0] == '-') throw UsageError(unknown(spelling));
        if (!option) {
            positional(arg);
            continue;
        }
        if (!option->valued) {
            if (eq != std::string::npos) throw UsageError(spelling + " takes no value");
            option->apply("");
            continue;
        }
        // Options are compared by pointer rather than spelling, so "-s" followed by "--size"
        // counts as a repeat. The check comes before apply, so the second value is never handled.
        if (!option->repeatable) {
            for (const auto& [earlier, name] : given)
                if (earlier == option)
                    throw UsageError(name == spelling ? spelling + " is given twice; give it once"
                                                      : name + " and " + spelling + " are the same option; give it once");
            given.emplace_back(option, spelling);
        }
        if (eq != std::string::npos) {
            option->apply(arg.substr(eq + 1));
        } else {
            // The next argument is taken as the value whatever it looks like, even "--" or another
            // option's name.
            if (i + 1 >= argc) throw UsageError(spelling + " needs a value (see --help)");
            option->apply(argv[++i]);
        }
    }
}

void SetInput(SharedOptions& options, const std::string& input)
{
    // An empty string stands for "no input yet", which is why an empty name is refused below:
    // stored, it would let a second input pass unnoticed.
    if (!options.input.empty())
        throw UsageError("one input at a time: \"" + options.input + "\" and \"" + input + "\" were given");
    if (input.empty()) throw UsageError("the input's name is empty");
    options.input = input;
}

// The handlers hold a reference to `o`, which must therefore outlive each Parse of `line`.
void AddSharedOptions(CommandLine& line, SharedOptions& o)
{
    line.Flag({"--help", "-h"}, [&o] { o.help = true; });
    line.Flag({"--version"}, [&o] { o.version = true; });
    line.Flag({"--list-params"}, [&o] { o.listParams = true; });
    // Declared repeatable so that a second input reaches SetInput, which names both and also
    // catches "-i" mixed with a positional input.
    line.Valued({"--input", "-i"}, [&o](const std::string& v) { SetInput(o, v); }, true);
    line.Valued({"--size", "-s"}, [&o](const std::string& v) { o.size = ParseSize(v, "--size"); });
    line.Valued({"--frames"}, [&o](const std::string& v) { o.frames = ParseInt(v, "--frames", 1, 10000000); });
    line.Valued({"--fps"}, [&o](const std::string& v) {
        o.fps = ParseFrameRate(v, "--fps");
        // The default is also 30, so the value alone cannot tell whether the user gave a rate.
        o.fpsGiven = true;
    });
    line.Valued({"--bpm"}, [&o](const std::string& v) { o.bpm = ParseNumber(v, "--bpm", 1.0, 999.0); });
    line.Valued({"--background"}, [&o](const std::string& v) {
        o.background = ParseBackground(v);
        o.backgroundGiven = true;
    });
    line.Valued({"--set"}, [&o](const std::string& v) { o.sets.push_back(ParseSet(v)); }, true);
    line.Valued({"--look"}, [&o](const std::string& v) {
        o.lookPath = v;
        o.look = ReadLook(v);
    });
    line.Valued({"--module"}, [&o](const std::string& v) { o.module = ModulePath(v); });
}

std::string ModulePath(const std::string& argument)
{
    if (argument.empty()) throw UsageError("--module needs the path of a module file");
    // The loader searches the library path for a name without a folder; the user means a file here.
    return argument.find('/') == std::string::npos ? "./" + argument : argument;
}

void CheckFrameRateApplies(const SharedOptions& options, const FrameSource& source)
{
    if (!options.fpsGiven || source.TakesFrameRate()) return;
    char rate[32];
    // Six significant digits print 30000/1001 as 29.97 and 25 as 25.
    std::snprintf(rate, sizeof(rate), "%.6g", source.FrameRate());
    throw UsageError("--fps applies to stills, image sequences and the built-in clip; " + source.Name() +
                     " is a video of its own rate (" + rate + " fps): drop --fps");
}

double ParseFrameRate(const std::string& text, const std::string& option)
{
    const size_t slash = text.find('/');
    double rate = 0.0;
    if (slash == std::string::npos) {
        rate = ParseNumber(text, option, 1.0, 240.0);
    } else {
        const int num = ParseInt(text.substr(0, slash), option + " numerator", 1, 240000);
        const int den = ParseInt(text.substr(slash + 1), option + " denominator", 1, 100000);
        rate = static_cast<double>(num) / den;
        // Both parts can be within their limits while the quotient is not: 1/2 gives 0.5 and
        // 240000/1 gives 240000.
        if (rate < 1.0 || rate > 240.0) throw UsageError(option + " needs a rate from 1 to 240, not \"" + text + "\"");
    }
    // The rates written to three decimals are the NTSC ones: 30000/1001 is 29.97002997...
    for (const int whole : {24, 30, 60, 120})
        if (std::abs(rate - whole * 1000.0 / 1001.0) < 0.0005) return whole * 1000.0 / 1001.0;
    // Reached by rates not within 0.0005 of an NTSC one: 29.97 is 0.00003 off and was replaced
    // above, while 30 is 0.03 off and stays exact.
    return rate;
}

std::string VersionText(const std::string& tool)
{
    // av_version_info reports the FFmpeg library in use at run time, whereas the two macros are
    // fixed by the headers at build time, so they can differ.
    return tool + " " VIVOR_VERSION_STRING ", a host for the Vivor ERA module; FFmpeg " + av_version_info() + " (libavformat " +
           AV_STRINGIFY(LIBAVFORMAT_VERSION) + ", libavcodec " + AV_STRINGIFY(LIBAVCODEC_VERSION) + ")\n";
}

void PrintParameterList(const std::string& module)
{
    EffectHost host(module);
    // Display names are asked of an instance, so one is made although no frame is processed.
    host.Instantiate({64, 64});
    tools::PrintParameterTable(stdout, host.Parameters());
}

} // namespace render
