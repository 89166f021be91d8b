// The render tool's command line: what it reads, what it writes, how the module is driven.
#pragma once

#include "CommandLine.h"
#include "OutputGuard.h"
#include "ParameterRequest.h"
#include "Picture.h"
#include "StandardStream.h"

#include <string>
#include <vector>

namespace render {

enum class OutputKind { None, Mp4, Mov, Webm, PngSequence };

// The input, --size, --frames, --fps, --bpm, --background, --set, --look, --module,
// --list-params, --version and --help are read as vivor_live reads them.
struct Options : SharedOptions {
    std::string output; // "-": standard output, in the container of --format
    OutputKind outputKind = OutputKind::None;
    std::string movCodec = "png"; // .mov: "png" or "prores"
    int crf = 18;                 // H.264 quality: 0 lossless .. 51 worst
    std::string sheet;
    int sheetFrames = 12;
    int pngCompression = -1; // -compression_level of PNG outputs: -1 (zlib's default, 6) or 0 .. 9
    Overwrite overwrite = Overwrite::Refuse;
    bool noAudio = false;
    double start = 0.0;    // seconds into the clip
    double duration = 0.0; // seconds to render from --start; 0: no limit
    int startNumber = -1;  // first number of an input image sequence; -1: found as FFmpeg does
    int outputStartNumber = 1; // number of the first frame of an output PNG sequence
    bool allowErrors = false;
    std::vector<RampRequest> ramps;
    bool bench = false;
    bool quiet = false;
    bool verbose = false;
    bool wallClock = false;
};

// Frames rendered from a still or the built-in clip when --frames is not given.
constexpr int kDefaultFrames = 90;
// Frames measured by --bench when --frames is not given.
constexpr int kDefaultBenchFrames = 120;

// Throws a usage error for anything that cannot work.
Options ParseCommandLine(int argc, char** argv);
const char* UsageText();

// "mp4", "mov" or "webm": the FFmpeg container of a video output.
const char* ContainerName(OutputKind kind);

} // namespace render
