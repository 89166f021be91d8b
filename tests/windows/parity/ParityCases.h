// The frames both sides of the DLL parity check render: VivorERA.so through the Linux
// headless host, VivorERA.dll inside a Windows process. Same input pictures (written by
// the Linux side, read by the Windows one), same parameters, same host times, with the
// demo clock on so that the effect's time is the host's. Every case starts from a new
// instance, so the effect's temporal state follows the same frames on both sides.
#pragma once

#include "ModuleHost.h"
#include "Picture.h"

#include <string>
#include <vector>

namespace parity {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kInputFrames = 6;         // input_<n>.pam, n = 0 .. kInputFrames - 1
constexpr double kFirstHostTime = 12.0; // seconds; frames 1/30 s apart
constexpr int kTolerance = 2;           // in 1/255 steps, per channel
constexpr double kRequiredShare = 0.999;

// A parameter by name: an option by its element label, a range by its value.
struct Setting {
    const char* parameter;
    const char* label; // null for a range value
    float value;
};

struct Case {
    const char* name;
    std::vector<Setting> settings;
    bool movingInput; // frame n shows input n; else every frame shows input 0
    int frames;
};

inline const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"defaults", {}, false, 3},
        {"studio3d", {{"Studio_3D", nullptr, 0.8f}}, false, 3},
        {"motion", {{"Motion_Mode", "Motion", 0.0f}}, true, kInputFrames},
        {"scale50", {{"Render_Scale", "50%", 0.0f}}, true, 3},
    };
    return cases;
}

inline int InputOf(const Case& c, int frame) { return c.movingInput ? frame : 0; }
inline double HostTimeOf(int frame) { return kFirstHostTime + frame / 30.0; }
inline std::string InputName(int n) { return "input_" + std::to_string(n); }
inline std::string FrameName(const Case& c, int frame) { return std::string(c.name) + "_" + std::to_string(frame); }

// Renders the case with a new instance of kWidth x kHeight: its settings, then its frames
// through RenderFrame. `frames` receives one picture a frame; the result lists what went
// wrong, each fault prefixed with the frame's name (empty when all went well).
std::vector<std::string> RenderCase(const ModuleHost& host, const Case& c, const std::vector<Picture>& inputs,
                                    std::vector<Picture>& frames);

} // namespace parity
