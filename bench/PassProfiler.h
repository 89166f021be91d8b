// Per-pass GPU times of the plugin's frames, measured from outside the plugin: every
// draw the plugin makes is bracketed, and named by the debug label of the program it
// draws with ("mask field", "body physics", "effect", ...). Two ways to bracket:
// GL_TIME_ELAPSED queries (read back after the frame's glFinish, never inside a timed
// frame), or glFinish on both sides of the draw with the CPU clock (a measurement mode:
// it stalls, but on a software rasteriser it is the ground truth the queries are
// checked against).
//
// Why each draw and not each section: llvmpipe times a query by the rasteriser threads
// running the begin and end commands it puts into every tile of a scene. A query that
// holds a draw matches the glFinish bracket of that draw (within the machine's noise,
// also when it spans several scenes), but an empty query does not read 0: consecutive
// empty queries of one scene all read the same small value (the threads' skew over that
// scene's last tiles, 0.1 to 0.6 ms), which is why the module's section printout shows
// e.g. hist = pre = state when none of them draws. Bracketing draws leaves no empty
// query: a pass that does not draw has no row.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

enum class Bracket { Off, TimerQuery, Finish };

// Time of one pass (one program label) in one frame: its draws and their milliseconds.
struct PassTime {
    int draws = 0;
    double ms = 0.0;
};
using FramePasses = std::map<std::string, PassTime>;

// Makes every following draw of the process bracketed the given way, until Off. The
// queries and labels are the profiler's own GL calls: arm it only around frames whose
// GL calls are not being counted.
void ArmPassProfiler(Bracket bracket);

// Ends the frame being profiled: waits for the GPU, reads the brackets back and returns
// the frame's passes. The profiler stays armed.
FramePasses CollectPassTimes();

// The frame stage ("stab", "fields", "main", ...) a pass label belongs to; "other" for
// a label this table does not know.
const char* StageOfPass(const std::string& label);

} // namespace bench
