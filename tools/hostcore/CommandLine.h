// The command-line vocabulary both tools share. Options are declared with their spellings,
// the long name first and then the short and ffmpeg-style ones (-o, -ss, -an); one routine
// reads them, refuses a single-valued option given twice, and answers an unknown option
// with the nearest long name only: a short spelling one letter away ("-n" for "-an")
// means something else too often to be offered.
#pragma once

#include "ParameterRequest.h"
#include "Picture.h"

#include <functional>
#include <string>
#include <vector>

namespace render {

class CommandLine {
public:
    // An option without a value.
    void Flag(std::vector<std::string> names, std::function<void()> apply);
    // An option with a value, as "--name VALUE" or "--name=VALUE". One that is not
    // `repeatable` (--set is) may be given once, under any of its spellings.
    void Valued(std::vector<std::string> names, std::function<void(const std::string&)> apply,
                bool repeatable = false);
    // Reads the arguments in order; those that are no options go to `positional`, and so
    // do all after "--".
    // Throws a usage error for an unknown option, a missing value or an option given twice.
    void Parse(int argc, char** argv, const std::function<void(const std::string&)>& positional) const;

private:
    struct Option {
        std::vector<std::string> names;
        bool valued = false;
        bool repeatable = false;
        std::function<void(const std::string&)> apply;
    };
    const Option* find(const std::string& spelling) const;
    std::string unknown(const std::string& typed) const;

    std::vector<Option> mOptions;
};

// What both tools read with the same spellings and meaning.
struct SharedOptions {
    std::string input;  // -i, --input or the one argument that is no option; "-": standard input
    Size size;          // --size, -s; 0 x 0: the input's size
    int frames = 0;     // --frames; 0: not given
    double fps = 30.0;  // --fps: stills, image sequences and the built-in clip
    bool fpsGiven = false;
    double bpm = 120.0; // --bpm
    Background background;
    bool backgroundGiven = false;
    std::vector<ParameterRequest> sets; // --set
    std::vector<ParameterRequest> look; // --look FILE.json
    std::string lookPath;
    std::string module; // empty: the module this build made
    bool listParams = false;
    bool version = false;
    bool help = false;
};

// Declares the shared options on `line`, writing into `options`.
void AddSharedOptions(CommandLine& line, SharedOptions& options);
// The input named by an argument that is no option, refused when one was given already.
void SetInput(SharedOptions& options, const std::string& input);

// The module file an argument names: a bare file name is one in the current folder, not
// a name for the loader to search. Throws a usage error for an empty one.
std::string ModulePath(const std::string& argument);

// --fps: a number from 1 to 240 or a fraction (30000/1001); 29.97, 59.94 and 23.976 are
// taken as the NTSC rates 30000/1001, 60000/1001 and 24000/1001 they stand for.
double ParseFrameRate(const std::string& text, const std::string& option);

class FrameSource;
// Throws a usage error when --fps was given for a source whose rate is its own (a video).
void CheckFrameRateApplies(const SharedOptions& options, const FrameSource& source);

// What --version prints: the tool, its version and the FFmpeg libraries it runs on.
std::string VersionText(const std::string& tool);

// --list-params: the parameter table of the module as a host reads it from a live
// instance, on standard output. Throws a failure.
void PrintParameterList(const std::string& module);

} // namespace render
