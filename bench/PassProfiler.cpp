/*
 * Times individual draws by standing in for glDrawArrays. While a bracket is armed, each call
 * through the replacement becomes a record holding the current program's label and either a timer
 * query or a measured time. Collecting waits for the GPU, turns the records into totals per label
 * and empties the list for the next frame. All of this shares one process-wide state, so arm
 * first, draw, then collect.
 */
#include "PassProfiler.h"

#include <GL/glew.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>

namespace bench {
namespace {

template <class Fn>
Fn nextSymbol(const char* name)
{
    // RTLD_NEXT searches the objects after this one, so looking up glDrawArrays here doesn't find
    // the replacement below, which would call itself forever.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using DrawArraysFn = void (*)(GLenum, GLint, GLsizei);
using FinishFn = void (*)();

// One bracketed draw of the frame being profiled.
struct Draw {
    std::string label;
    // 0 marks a draw without a query, as glGenQueries never returns 0; collecting then uses ms.
    GLuint query = 0; // timer-query bracket
    double ms = 0.0;  // finish bracket
};

struct Profiler {
    Bracket bracket = Bracket::Off;
    std::vector<GLuint> queries; // grows to the most draws of one frame, reused after
    std::vector<Draw> draws;
    std::map<GLuint, std::string> labels; // program name -> its debug label
};

Profiler& profiler()
{
    // Built on first use, so a draw made during another file's static initialisation still finds
    // it ready.
    static Profiler p;
    return p;
}

FinishFn realFinish()
{
    static const FinishFn finish = nextSymbol<FinishFn>("glFinish");
    return finish;
}

const std::string& labelOfCurrentProgram()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    auto& labels = profiler().labels;
    auto it = labels.find(static_cast<GLuint>(program));
    if (it != labels.end()) return it->second;
    char text[128] = {};
    GLsizei length = 0;
    // Program 0 is not asked; length stays 0 and the fallback label is stored.
    if (program) glGetObjectLabel(GL_PROGRAM, static_cast<GLuint>(program), sizeof text, &length, text);
    std::string label = length > 0 ? std::string(text, static_cast<size_t>(length)) : "(unlabelled program)";
    return labels.emplace(static_cast<GLuint>(program), std::move(label)).first->second;
}

GLuint nextQuery(size_t index)
{
    // The index is the draw's position in the frame, so no two draws of a frame share a query
    // whose result is still to be read.
    auto& queries = profiler().queries;
    while (queries.size() <= index) {
        GLuint query = 0;
        glGenQueries(1, &query);
        queries.push_back(query);
    }
    return queries[index];
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void ArmPassProfiler(Bracket bracket)
{
    profiler().bracket = bracket;
    // Drops draws not yet collected, while query objects and labels stay for reuse.
    profiler().draws.clear();
}

FramePasses CollectPassTimes()
{
    Profiler& p = profiler();
    realFinish()();
    FramePasses passes;
    for (const Draw& draw : p.draws) {
        double ms = draw.ms;
        if (draw.query) {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(draw.query, GL_QUERY_RESULT, &ns);
            // Nanoseconds to milliseconds: 2500000 becomes 2.5.
            ms = static_cast<double>(ns) / 1e6;
        }
        PassTime& pass = passes[draw.label];
        pass.draws += 1;
        // Draws with the same label add up: two of 1.5 ms give one row with 2 draws and 3 ms.
        pass.ms += ms;
    }
    p.draws.clear();
    return passes;
}

const char* StageOfPass(const std::string& label)
{
    static const struct {
        const char* label;
        const char* stage;
    } kStages[] = {
        {"input stabilisation", "stab"},
        {"reveal history", "stab"},
        {"mask field", "fields"},
        {"field blur", "fields"},
        {"field blur (full frame)", "fields"},
        {"field stabilisation", "fields"},
        {"motion history", "fields"},
        {"flow signal", "fields"},
        {"body physics", "fields"},
        {"inertia low-pass", "fields"},
        {"inertia probe", "fields"},
        {"inertia blocks", "fields"},
        {"inertia tiles", "fields"},
        {"echo capture", "hist"},
        {"pre-pass", "pre"},
        {"state pass", "state"},
        {"output copy", "blit"},
    };
    for (const auto& entry : kStages)
        if (label == entry.label) return entry.stage;
    // The effect's program and its variants ("effect (no reveal)", ...).
    if (label.compare(0, 6, "effect") == 0) return "main";
    // The trailing space counts: "debris" alone falls through to "other".
    if (label.compare(0, 7, "debris ") == 0) return "debris";
    // The person matte's passes and its segmentation network's.
    if (label.compare(0, 13, "person matte ") == 0 || label.compare(0, 13, "segmentation ") == 0) return "matte";
    return "other";
}

} // namespace bench

// [SECTION] The draw call, interposed for every caller in the program (the plugin's
// objects are linked in); it forwards to libGL's.
extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static const bench::DrawArraysFn real = bench::nextSymbol<bench::DrawArraysFn>("glDrawArrays");
    bench::Profiler& p = bench::profiler();
    if (p.bracket == bench::Bracket::Off) {
        real(mode, first, count);
        return;
    }
    bench::Draw draw;
    // Looked up before either bracket opens, so its GL calls are not part of the measured time.
    draw.label = bench::labelOfCurrentProgram();
    if (p.bracket == bench::Bracket::TimerQuery) {
        draw.query = bench::nextQuery(p.draws.size());
        glBeginQuery(GL_TIME_ELAPSED, draw.query);
        real(mode, first, count);
        glEndQuery(GL_TIME_ELAPSED);
    } else {
        // Drains earlier work first, which would otherwise be charged to this draw; the second
        // finish makes the clock cover execution, not just submission.
        bench::realFinish()();
        const double start = bench::nowMs();
        real(mode, first, count);
        bench::realFinish()();
        draw.ms = bench::nowMs() - start;
    }
    p.draws.push_back(std::move(draw));
}
