// The live tool's command line: where the frames come from, the effect's size and values,
// and the runs that end by themselves (--frames, --bench) for tests and measurements.
#pragma once

#include "CommandLine.h"

#include <string>
#include <vector>

namespace live {

// The clip, --size, --frames, --fps, --bpm, --background, --set, --look, --module,
// --list-params, --version and --help are read as vivor_render reads them.
struct Options : render::SharedOptions {
    std::string camera;       // --camera DEVICE
    std::string cameraFormat; // --camera-format: FFmpeg's input for it; empty: the camera input
    render::Size window;      // 0 x 0: from the picture's size
    std::string snapshot;     // with --frames: the last frame's effect output as a PNG
    std::string script;       // UI actions by frame
    bool bench = false;
    bool overwrite = false; // -y: --snapshot and a script's files may replace files that exist
};

// Frames --bench measures when --frames is not given.
constexpr int kDefaultBenchFrames = 120;

// Throws a usage error unless `path` ends in .png: the live tool writes PNG pictures only.
void CheckPngName(const std::string& path, const std::string& what);

// Throws a usage error for anything that cannot work.
Options ParseCommandLine(int argc, char** argv);
const char* UsageText();

} // namespace live
