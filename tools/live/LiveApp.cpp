#include "LiveApp.h"

#include "FrameFeed.h"
#include "LiveSession.h"
#include "LiveWindow.h"
#include "MediaSource.h"
#include "FramePattern.h"
#include "OptionValues.h"
#include "OutputGuard.h"
#include "Panel.h"
#include "PassTimeReader.h"
#include "PictureView.h"
#include "Script.h"
#include "StandardStream.h"
#include "ToolError.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <imgui.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace live {
namespace {

using Clock = std::chrono::steady_clock;

constexpr float kMaxPictureWidth = 960.0f;
constexpr int kMinWindowHeight = 600;
constexpr auto kIdleTick = std::chrono::milliseconds(16); // the panel's pace while no frame is due

// [SECTION] Input

// FFmpeg's camera input on this system: what --camera-format names when not given.
constexpr char kCameraInput[] = "video4linux2";

std::unique_ptr<render::FrameSource> openCamera(const Options& options)
{
    const std::string& device = options.camera;
    const std::string format = options.cameraFormat.empty() ? kCameraInput : options.cameraFormat;
    const AVInputFormat* input = av_find_input_format(format.c_str());
    if (!input && options.cameraFormat.empty())
        throw render::Failure("this FFmpeg build has no camera input (" + format + ")");
    if (!input) throw render::UsageError("--camera-format: FFmpeg has no input format \"" + format + "\"");
    // A device node that is not there: no camera plugged in. Names of other inputs
    // ("video=..." of dshow, ":0" of x11grab) are no paths.
    if (device.find('/') != std::string::npos && access(device.c_str(), F_OK) != 0)
        throw render::Failure("no camera at " + device + " (" + std::strerror(errno) + ")");
    try {
        return std::make_unique<render::MediaSource>(device, options.fps, 0.0, -1, input);
    } catch (const render::OpenFailure& error) {
        // A driver refuses a second user at open or when streaming starts; both are in
        // FFmpeg's opening of the input.
        if (error.code() == AVERROR(EBUSY))
            throw render::Failure("camera " + device + " is busy: another program is using it");
        if (error.code() == AVERROR(EACCES))
            throw render::Failure("no permission to open camera " + device +
                                  " (on Linux the user needs to be in the group that owns it, e.g. video)");
        throw render::Failure("camera " + device + " cannot be used: " + error.what());
    } catch (const render::ToolError& error) {
        throw render::Failure("camera " + device + " cannot be used: " + error.what());
    }
}

FrameFeed::Opener opener(const Options& options)
{
    if (!options.camera.empty()) return [options] { return openCamera(options); };
    return [options] { return render::OpenSource(options.input, options.fps, 0.0); };
}

render::Size windowSizeFor(const Options& options, render::Size picture)
{
    if (options.window.width > 0) return options.window;
    const float scale = std::min(1.0f, kMaxPictureWidth / picture.width);
    return {static_cast<int>(picture.width * scale + Panel::kWidth),
            std::max(kMinWindowHeight, static_cast<int>(picture.height * scale))};
}

// A window's size: 0x0 (no pixels, as a minimised window on Windows) or 1x1 to 8192x8192.
render::Size parseWindowSize(const std::string& text)
{
    int width = 0, height = 0;
    char x = 0, rest = 0;
    if (text == "0x0") return {};
    if (std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' || width < 1 || height < 1 ||
        width > 8192 || height > 8192)
        throw render::UsageError("window needs WIDTHxHEIGHT from 1x1 to 8192x8192, or 0x0, not \"" + text + "\"");
    return {width, height};
}

// The output size and the tempo take what --size and --bpm take.
render::Size parseSize(const std::string& text) { return render::ParseSize(text, "size"); }
double parseBpm(const std::string& text) { return render::ParseNumber(text, "bpm", 1.0, 999.0); }

// Every line's value, checked before the first frame as the command line's are, so that a
// bad one is said before anything played or was written: sizes and tempi by --size's and
// --bpm's limits, parameters by name and range, looks read whole (but those the script
// saves before it loads them).
void checkScript(const Script& script, const LiveSession& session)
{
    for (const ScriptLine& line : script.Lines()) {
        try {
            if (line.action == "size") parseSize(line.argument);
            if (line.action == "window") parseWindowSize(line.argument);
            if (line.action == "bpm") parseBpm(line.argument);
            if (line.action == "set") session.CheckSet(line.argument);
            // A look the script saves itself is read when its line comes.
            if (line.action == "look" && !script.SavesLook(line.argument)) session.CheckLook(line.argument);
        } catch (const render::ToolError& error) {
            throw render::ToolError(error.exitCode(), script.Where(line) + ": " + error.what());
        }
    }
}

// [SECTION] The loop

class LiveLoop {
public:
    LiveLoop(const Options& options, LiveWindow& window, LiveSession& session, Panel& panel, PassTimeReader& passTimes,
             Script& script)
        : mWindow(window),
          mSession(session),
          mPanel(panel),
          mPassTimes(passTimes),
          mScript(script),
          mFrameLimit(options.frames)
    { }

    // With every frame rendered in turn: the run ends once this many are done in all.
    void SetFrameLimit(int frames) { mFrameLimit = frames; }

    // One pass of the loop; false when it is over.
    bool Tick(bool everyFrame)
    {
        if (mWindow.ShouldClose()) return false;
        const bool drawing = mWindow.BeginFrame();
        // While a script runs every frame is shown, none dropped: its frame N is the clip's.
        const bool rendered = mSession.Advance(everyFrame, !mScript.Finished());
        for (const ScriptLine& line : mScript.Due(mSession.FramesPlayed())) run(line);
        if (drawing) {
            keys();
            draw();
            mWindow.Draw(
                [&] {
                    mPicture.Draw(mSession.Output().texture, mSession.OutputSize(), mPictureArea,
                                  mWindow.FramebufferSize().height, mPanel.Background());
                },
                static_cast<int>(mPictureArea.width), !mScreenshot.empty());
            if (!mScreenshot.empty()) screenshot();
            mWindow.Show();
        }
        checkGl();
        measure(rendered);
        if (everyFrame && mSession.FramesPlayed() >= mFrameLimit) return false;
        if (mSession.InputEnded()) return false;
        if (!rendered && !everyFrame) std::this_thread::sleep_until(mLastTick + kIdleTick);
        return !mWindow.ShouldClose();
    }

private:
    void keys()
    {
        const std::vector<int> keys = mWindow.TakeKeys();
        if (ImGui::GetIO().WantTextInput) return; // typing a look's name
        for (const int key : keys) {
            if (key == GLFW_KEY_SPACE) mSession.SetPaused(!mSession.Paused());
            if (key == GLFW_KEY_RIGHT) mSession.Step();
            if (key == GLFW_KEY_S) snapshot(mPanel.NextSnapshotName());
            if (key == GLFW_KEY_F) {
                mPictureAlone = !mPictureAlone;
                mWindow.ToggleFullScreen();
            }
            if (key == GLFW_KEY_ESCAPE) mWindow.Close();
        }
    }

    void draw()
    {
        const render::Size window = mWindow.FramebufferSize();
        const float panel = mPictureAlone ? 0.0f : Panel::WidthIn(static_cast<float>(window.width));
        mPictureArea = {0, 0, std::max(0.0f, window.width - panel), static_cast<float>(window.height)};
        if (mPictureAlone) return;
        FrameCosts costs;
        costs.windowFps = mWindowMs > 0.0 ? 1000.0 / mWindowMs : 0.0;
        costs.effectMs = mSession.EffectMilliseconds();
        costs.effectFps = costs.effectMs > 0.0 ? 1000.0 / costs.effectMs : 0.0;
        costs.passes = mPassTimes.Latest();
        mPanel.Build(static_cast<float>(window.width), static_cast<float>(window.height), costs);
    }

    // The run's first OpenGL error, said once: what the module's frame or the window's
    // drawing left in this pass. Every flag set is cleared.
    void checkGl()
    {
        GLenum first = GL_NO_ERROR;
        for (int i = 0; i < 8; ++i) { // a lost context can repeat its error
            const GLenum error = glGetError();
            if (error == GL_NO_ERROR) break;
            if (first == GL_NO_ERROR) first = error;
        }
        if (first == GL_NO_ERROR || mGlErrorSaid) return;
        mGlErrorSaid = true;
        std::fprintf(stderr, "vivor_live: OpenGL error 0x%04x in a pass of the window (said once)\n", first);
    }

    void measure(bool rendered)
    {
        const Clock::time_point now = Clock::now();
        if (rendered) {
            const double ms = std::chrono::duration<double, std::milli>(now - mLastFrame).count();
            mWindowMs = mWindowMs > 0.0 ? 0.9 * mWindowMs + 0.1 * ms : ms;
            mLastFrame = now;
        }
        mLastTick = now;
    }

    // The whole window, panel and all, as drawn in this pass (a script's screenshot).
    void screenshot()
    {
        const render::Picture window = mWindow.ReadBack();
        WritePng(mScreenshot, window, mSession.FileOverwrite());
        mScreenshot.clear();
    }

    void snapshot(const std::string& path)
    {
        try {
            mPanel.Report("saved " + mSession.Snapshot(path) + " (frame " + std::to_string(mSession.ClipFrame()) +
                          " of the clip)");
        } catch (const render::ToolError& error) {
            mPanel.Report(error.what());
        }
    }

    // A script's line, through the same actions as the panel and the keys.
    void run(const ScriptLine& line)
    {
        using Action = std::function<void(const std::string&)>;
        const std::map<std::string, Action> actions = {
            {"set", [&](const std::string& v) { mSession.SetByText(v); }},
            {"look", [&](const std::string& v) { mSession.LoadLook(v); }},
            {"save", [&](const std::string& v) { mSession.SaveLook(v); }},
            {"pause", [&](const std::string&) { mSession.SetPaused(true); }},
            {"play", [&](const std::string&) { mSession.SetPaused(false); }},
            {"step", [&](const std::string&) { mSession.Step(); }},
            {"restart", [&](const std::string&) { mSession.Restart(); }},
            {"snapshot", [&](const std::string& v) { mSession.Snapshot(v); }},
            {"screenshot", [&](const std::string& v) { mScreenshot = v; }},
            {"bpm", [&](const std::string& v) { mSession.SetBpm(parseBpm(v)); }},
            // On the clip's clock, the time of the frame just rendered: a script's taps keep
            // the clip's time whatever the machine's speed.
            {"tap", [&](const std::string&) { mSession.TapTempo(mSession.HostSeconds()); }},
            {"size", [&](const std::string& v) { mSession.SetOutputSize(parseSize(v)); }},
            {"window", [&](const std::string& v) { mWindow.Resize(parseWindowSize(v)); }},
            {"minimise", [&](const std::string&) { mWindow.Minimise(); }},
            {"click", [&](const std::string& v) { mPanel.Click(v, mScript.Where(line)); }},
            {"quit", [&](const std::string&) { mWindow.Close(); }},
        };
        try {
            actions.at(line.action)(line.argument); // Script knows only these names
        } catch (const render::ToolError& error) {
            throw render::ToolError(error.exitCode(), mScript.Where(line) + ": " + error.what());
        }
    }

    LiveWindow& mWindow;
    LiveSession& mSession;
    Panel& mPanel;
    PassTimeReader& mPassTimes;
    Script& mScript;
    int mFrameLimit;
    PictureView mPicture; // made in the window's context, gone before it
    ViewRect mPictureArea;
    std::string mScreenshot; // asked for, taken once the window is drawn
    bool mPictureAlone = false;
    bool mGlErrorSaid = false;
    double mWindowMs = 0.0;
    Clock::time_point mLastFrame = Clock::now();
    Clock::time_point mLastTick = Clock::now();
};

// [SECTION] --bench

// The two are measured in turns, so that a machine shared with other work slows both alike;
// the medians of the turns are compared.
constexpr int kBenchTurns = 8;

struct Cost {
    double wallMs = 0.0; // a frame
    double cpuMs = 0.0;  // the process's CPU time a frame, llvmpipe's threads and the decoder's included
};

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1.0e9;
}

Cost effectAlone(FrameFeed& feed, LiveSession& session, int frames)
{
    Cost cost;
    for (int i = 0; i < frames; ++i) {
        // As vivor_render --bench times it: the decoder idle, the frame ready before the clock starts.
        FedFrame frame;
        while (!feed.CopyWhenFull(frame)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point start = Clock::now();
        const double cpuStart = cpuSeconds();
        session.Render(frame); // ends with glFinish: this frame's GPU work belongs to this frame
        cost.wallMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
        cost.cpuMs += 1000.0 * (cpuSeconds() - cpuStart) / frames;
        feed.TryTake(frame);
    }
    return cost;
}

Cost liveWindow(LiveLoop& loop, LiveSession& session, int frames)
{
    // From the end of the frame before to the end of the last, as the effect alone is timed.
    const int before = session.FramesRendered();
    loop.SetFrameLimit(before + frames + 1);
    while (session.FramesRendered() == before && loop.Tick(true)) { }
    const int first = session.FramesRendered();
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuSeconds();
    while (loop.Tick(true)) { }
    const int done = std::max(1, session.FramesRendered() - first);
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count() / done,
            1000.0 * (cpuSeconds() - cpuStart) / done};
}

Cost median(std::vector<Cost> costs)
{
    const auto middle = [&](auto member) {
        std::vector<double> values;
        for (const Cost& c : costs) values.push_back(c.*member);
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    return {middle(&Cost::wallMs), middle(&Cost::cpuMs)};
}

void printBench(const Options& options, render::Size size, render::Size window, Cost alone, Cost live,
                const render::PassTimes& passes)
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("Live bench: %d frames of %dx%d from %s on %s, window %dx%d with the panel; medians of %d turns\n",
                options.frames, size.width, size.height,
                options.input.empty() ? "the built-in clip" : options.input.c_str(),
                renderer ? renderer : "an unknown GL", window.width, window.height, kBenchTurns);
    std::printf("  effect alone  %8.1f fps %9.2f ms a frame %9.2f ms CPU (upload, process, glFinish, as vivor_render "
                "--bench)\n",
                1000.0 / alone.wallMs, alone.wallMs, alone.cpuMs);
    std::printf("  live window   %8.1f fps %9.2f ms a frame %9.2f ms CPU (effect, decoder, picture, panel, swap)\n",
                1000.0 / live.wallMs, live.wallMs, live.cpuMs);
    std::printf("  live rate / effect-alone rate: %.3f (by CPU time %.3f)\n", alone.wallMs / live.wallMs,
                alone.cpuMs / live.cpuMs);
    if (passes.printouts == 0) return;
    std::printf("  GPU ms a frame by section (the module's last printout):\n   ");
    for (const auto& [name, ms] : passes.sections) std::printf(" %s %.3f", name.c_str(), ms);
    std::printf("\n");
}

int runBench(const Options& options, render::Size size, LiveWindow& window, FrameFeed& feed, LiveSession& session,
             LiveLoop& loop, const PassTimeReader& passTimes)
{
    const int frames = std::max(2, options.frames / kBenchTurns);
    effectAlone(feed, session, 1); // the first frame makes the module's targets: not timed
    std::vector<Cost> alone, live;
    for (int turn = 0; turn < kBenchTurns; ++turn) {
        alone.push_back(effectAlone(feed, session, frames));
        live.push_back(liveWindow(loop, session, frames));
    }
    printBench(options, size, window.FramebufferSize(), median(alone), median(live), passTimes.Latest());
    return 0;
}

// The files the run will write, checked before anything plays, as vivor_render checks
// its outputs (see OutputGuard.h).
void guardOutputs(const Options& options, const Script& script)
{
    render::OutputGuard guard(options.camera.empty() ? options.input : "",
                              options.overwrite ? render::Overwrite::Allow : render::Overwrite::Refuse);
    std::vector<std::string> outputs = script.Outputs();
    if (!options.snapshot.empty() && std::find(outputs.begin(), outputs.end(), options.snapshot) == outputs.end())
        outputs.push_back(options.snapshot);
    for (const std::string& output : outputs) {
        const bool look = script.SavesLook(output);
        if (guard.IsInput(output))
            throw render::UsageError("\"" + output + "\" is the clip played; " +
                                     (look ? "the look is saved" : "a picture is written") +
                                     " under another name, never over it");
        if (render::IsFramePattern(output))
            guard.Sequence(output, 1); // named by the clip frame it holds
        else
            guard.File(output);
    }
}

} // namespace

int RunLive(const Options& options)
{
    Script script = options.script.empty() ? Script() : Script(options.script);
    guardOutputs(options, script);
    avdevice_register_all();
    std::unique_ptr<render::FrameSource> source = opener(options)();
    if (options.camera.empty()) render::CheckFrameRateApplies(options, *source);
    const render::Size inputSize = render::ChooseOutputSize({}, false, *source);
    const render::Size size = options.size.width > 0 ? options.size : inputSize;

    PassTimeReader passTimes; // before the module loads and prints
    const render::Size windowSize = windowSizeFor(options, size);
    const bool everyFrame = options.frames > 0;
    LiveWindow window(windowSize, !everyFrame);
    const bool once = options.input == render::kStdStream;
    FrameFeed feed(std::move(source), opener(options), size, !options.camera.empty(), once);
    LiveSession session(options, size, feed);
    checkScript(script, session);
    Panel panel(session, feed, inputSize, options.background);
    LiveLoop loop(options, window, session, panel, passTimes, script);

    if (options.bench) return runBench(options, size, window, feed, session, loop, passTimes);
    while (loop.Tick(everyFrame)) { }
    if (session.InputEnded() && everyFrame && session.FramesPlayed() < options.frames)
        throw render::Failure("standard input ended after " + std::to_string(session.FramesRendered()) +
                              " frames, before frame " + std::to_string(options.frames) + " of --frames (a pipe is " +
                              "played once)");
    if (session.InputEnded()) std::printf("vivor_live: the clip on standard input has ended\n");
    if (everyFrame && !options.snapshot.empty() && session.FramesPlayed() >= options.frames)
        session.Snapshot(options.snapshot);
    return 0;
}

} // namespace live
