// The live tool's command line: where the frames come from, the effect's size and values,
// and the runs that end by themselves (--frames, --bench) for tests and measurements.
#pragma once

#include "ParameterRequest.h"
#include "Picture.h"

#include <string>
#include <vector>

namespace live {

struct Options {
    std::string input;    // a clip; empty: the built-in clip (or the camera)
    std::string camera;   // --camera DEVICE
    std::string cameraFormat; // --camera-format: FFmpeg's input for it; empty: the camera input
    render::Size size;    // 0 x 0: the input's size
    render::Size window;  // 0 x 0: from the picture's size
    int frames = 0;       // > 0: play this many frames on the clip's clock, then exit
    std::string snapshot; // with --frames: the last frame's effect output as a PNG
    std::string script;   // UI actions by frame
    std::vector<render::ParameterRequest> sets;
    std::vector<render::ParameterRequest> look;
    std::string lookPath;
    double bpm = 120.0;
    double fps = 30.0;
    render::Background background;
    std::string module;
    bool bench = false;
    bool help = false;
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
