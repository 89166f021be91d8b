#include "LiveApp.h"

#include "FrameFeed.h"
#include "LiveSession.h"
#include "LiveWindow.h"
#include "MediaSource.h"
#include "Panel.h"
#include "PassTimeReader.h"
#include "PictureView.h"
#include "Script.h"
#include "ToolError.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace live {
namespace {

using Clock = std::chrono::steady_clock;

constexpr float kMaxPictureWidth = 960.0f;
constexpr int kMinWindowHeight = 600;
constexpr auto kIdleTick = std::chrono::milliseconds(16); // the panel's pace while no frame is due

// [SECTION] Input

std::unique_ptr<render::FrameSource> openCamera(const std::string& device, double fps)
{
    if (access(device.c_str(), F_OK) != 0)
        throw render::Failure("no camera at " + device + " (" + std::strerror(errno) + ")");
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (!v4l2) throw render::Failure("this FFmpeg build has no camera input (video4linux2)");
    try {
        return std::make_unique<render::MediaSource>(device, fps, 0.0, v4l2);
    } catch (const render::ToolError& error) {
        throw render::Failure("camera " + device + " cannot be used: " + error.what());
    }
}

FrameFeed::Opener opener(const Options& options)
{
    if (!options.camera.empty()) return [options] { return openCamera(options.camera, options.fps); };
    return [options] { return render::OpenSource(options.input, options.fps, 0.0); };
}

render::Size windowSizeFor(const Options& options, render::Size picture)
{
    if (options.window.width > 0) return options.window;
    const float scale = std::min(1.0f, kMaxPictureWidth / picture.width);
    return {static_cast<int>(picture.width * scale + Panel::kWidth),
            std::max(kMinWindowHeight, static_cast<int>(picture.height * scale))};
}

render::Size parseSize(const std::string& text)
{
    int width = 0, height = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' || width < 1 ||
        height < 1 || width > 8192 || height > 8192)
        throw render::UsageError("needs WIDTHxHEIGHT from 1x1 to 8192x8192, not \"" + text + "\"");
    return {width, height};
}

// [SECTION] The loop

class LiveLoop {
public:
    LiveLoop(const Options& options, LiveWindow& window, FrameFeed& feed, LiveSession& session, Panel& panel,
             PassTimeReader& passTimes, Script& script)
        : mOptions(options), mWindow(window), mFeed(feed), mSession(session), mPanel(panel), mPassTimes(passTimes),
          mScript(script)
    { }

    // One pass of the loop; false when it is over.
    bool Tick(bool everyFrame)
    {
        if (mWindow.ShouldClose()) return false;
        const bool drawing = mWindow.BeginFrame();
        const bool rendered = mSession.Advance(everyFrame);
        for (const ScriptLine& line : mScript.Due(mSession.FramesRendered())) run(line);
        if (drawing) {
            keys();
            draw();
            mWindow.Draw();
            if (!mScreenshot.empty()) screenshot();
            mWindow.Show();
        }
        measure(rendered);
        if (everyFrame && mSession.FramesRendered() >= mOptions.frames) return false;
        if (!rendered && !everyFrame) std::this_thread::sleep_until(mLastTick + kIdleTick);
        return !mWindow.ShouldClose();
    }

private:
    void keys()
    {
        if (ImGui::GetIO().WantTextInput) return;
        if (ImGui::IsKeyPressed(GLFW_KEY_SPACE, false)) mSession.SetPaused(!mSession.Paused());
        if (ImGui::IsKeyPressed(GLFW_KEY_RIGHT, true)) mSession.Step();
        if (ImGui::IsKeyPressed(GLFW_KEY_S, false)) snapshot(mPanel.NextSnapshotName());
        if (ImGui::IsKeyPressed(GLFW_KEY_F, false)) {
            mPictureAlone = !mPictureAlone;
            mWindow.ToggleFullScreen();
        }
        if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) mWindow.Close();
    }

    void draw()
    {
        const render::Size window = mWindow.FramebufferSize();
        const float panel = mPictureAlone ? 0.0f : Panel::kWidth;
        const ViewRect area{0, 0, std::max(0.0f, window.width - panel), static_cast<float>(window.height)};
        DrawPicture(mSession.Output().texture, mSession.OutputSize(), area, mPanel.Background());
        if (mPictureAlone) return;
        FrameCosts costs;
        costs.windowFps = mWindowMs > 0.0 ? 1000.0 / mWindowMs : 0.0;
        costs.effectMs = mSession.EffectMilliseconds();
        costs.effectFps = costs.effectMs > 0.0 ? 1000.0 / costs.effectMs : 0.0;
        costs.passes = mPassTimes.Latest();
        mPanel.Build(static_cast<float>(window.width), static_cast<float>(window.height), costs);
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
        WritePng(mScreenshot, window);
        mScreenshot.clear();
    }

    void snapshot(const std::string& path)
    {
        try {
            mSession.Snapshot(path);
            mPanel.Report("saved " + path);
        } catch (const render::ToolError& error) {
            mPanel.Report(error.what());
        }
    }

    // A script's line, through the same actions as the panel and the keys.
    void run(const ScriptLine& line)
    {
        try {
            const std::string& a = line.action;
            if (a == "set") mSession.SetByText(line.argument);
            else if (a == "look") mSession.LoadLook(line.argument);
            else if (a == "save") mSession.SaveLook(line.argument);
            else if (a == "pause") mSession.SetPaused(true);
            else if (a == "play") mSession.SetPaused(false);
            else if (a == "step") mSession.Step();
            else if (a == "restart") mSession.Restart();
            else if (a == "snapshot") mSession.Snapshot(line.argument);
            else if (a == "screenshot") mScreenshot = line.argument;
            else if (a == "tap") mSession.TapTempo();
            else if (a == "size") mSession.SetOutputSize(parseSize(line.argument));
            else if (a == "window") mWindow.Resize(parseSize(line.argument));
            else if (a == "minimise") mWindow.Minimise();
            else if (a == "quit") mWindow.Close();
            else if (a == "bpm") {
                char* end = nullptr;
                const double bpm = std::strtod(line.argument.c_str(), &end);
                if (*end != '\0' || !(bpm >= 1.0 && bpm <= 999.0))
                    throw render::UsageError("bpm needs a number from 1 to 999, not \"" + line.argument + "\"");
                mSession.SetBpm(bpm);
            }
        } catch (const render::ToolError& error) {
            throw render::ToolError(error.exitCode(), mScript.Where(line) + ": " + error.what());
        }
    }

    const Options& mOptions;
    LiveWindow& mWindow;
    FrameFeed& mFeed;
    LiveSession& mSession;
    Panel& mPanel;
    PassTimeReader& mPassTimes;
    Script& mScript;
    std::string mScreenshot; // asked for, taken once the window is drawn
    bool mPictureAlone = false;
    double mWindowMs = 0.0;
    Clock::time_point mLastFrame = Clock::now();
    Clock::time_point mLastTick = Clock::now();
};

// [SECTION] --bench

double effectAloneMs(FrameFeed& feed, LiveSession& session, int frames)
{
    double seconds = 0.0;
    for (int i = 0; i < frames; ++i) {
        FedFrame frame;
        while (!feed.TryTake(frame)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point start = Clock::now();
        session.Render(frame);
        glFinish(); // this frame's GPU work belongs to this frame
        if (i > 0) seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    return frames > 1 ? 1000.0 * seconds / (frames - 1) : 0.0;
}

double liveMs(LiveLoop& loop, LiveSession& session, int frames)
{
    // From the end of the first frame to the end of the last, as the effect alone is timed.
    while (session.FramesRendered() == 0) loop.Tick(true);
    const int first = session.FramesRendered();
    const Clock::time_point start = Clock::now();
    while (session.FramesRendered() - first < frames - 1 && loop.Tick(true)) { }
    const int done = session.FramesRendered() - first;
    return done > 0 ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() / done : 0.0;
}

void printBench(const Options& options, render::Size size, render::Size window, double aloneMs, double windowMs,
                const render::PassTimes& passes)
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("Live bench: %d frames of %dx%d from %s on %s, window %dx%d with the panel\n", options.frames,
                size.width, size.height, options.input.empty() ? "the built-in clip" : options.input.c_str(),
                renderer ? renderer : "an unknown GL", window.width, window.height);
    std::printf("  effect alone  %8.1f fps %9.2f ms a frame (upload, process, glFinish, as vivor_render --bench)\n",
                1000.0 / aloneMs, aloneMs);
    std::printf("  live window   %8.1f fps %9.2f ms a frame (effect, picture, panel, swap)\n", 1000.0 / windowMs,
                windowMs);
    std::printf("  live rate / effect-alone rate: %.3f\n", aloneMs / windowMs);
    if (passes.printouts == 0) return;
    std::printf("  GPU ms a frame by section (the module's last printout):\n   ");
    for (const auto& [name, ms] : passes.sections) std::printf(" %s %.3f", name.c_str(), ms);
    std::printf("\n");
}

} // namespace

int RunLive(const Options& options)
{
    avdevice_register_all();
    std::unique_ptr<render::FrameSource> source =
        options.camera.empty() ? render::OpenSource(options.input, options.fps, 0.0) : openCamera(options.camera, options.fps);
    const render::Size inputSize = render::ChooseOutputSize({}, false, *source);
    const render::Size size = options.size.width > 0 ? options.size : inputSize;
    Script script = options.script.empty() ? Script() : Script(options.script);

    PassTimeReader passTimes; // before the module loads and prints
    const render::Size windowSize = windowSizeFor(options, size);
    const bool everyFrame = options.frames > 0;
    LiveWindow window(windowSize, !everyFrame);
    FrameFeed feed(std::move(source), opener(options), size, !options.camera.empty());
    LiveSession session(options, size, feed);
    Panel panel(session, feed, inputSize, options.background);
    LiveLoop loop(options, window, feed, session, panel, passTimes, script);

    if (options.bench) {
        const double aloneMs = effectAloneMs(feed, session, options.frames);
        feed.Restart();
        const double windowMs = liveMs(loop, session, options.frames);
        printBench(options, size, window.FramebufferSize(), aloneMs, windowMs, passTimes.Latest());
        return 0;
    }
    while (loop.Tick(everyFrame)) { }
    if (everyFrame && !options.snapshot.empty() && session.FramesRendered() >= options.frames)
        session.Snapshot(options.snapshot);
    return 0;
}

} // namespace live
