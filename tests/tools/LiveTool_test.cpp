// vivor_live end to end: the real program in a window on a private X server (Xvfb), at
// small sizes. What it shows must be what vivor_render writes: its snapshots are compared
// with the render program's frames of the same clip, values and frame number.
#include "ToolTest.h"
#include "VirtualDisplay.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kXdotool[] = "/usr/bin/xdotool";

class LiveTool : public tooltest::FolderTest {
protected:
    static void SetUpTestSuite() { sDisplay = std::make_unique<tooltest::VirtualDisplay>(); }
    static void TearDownTestSuite() { sDisplay.reset(); }
    void WriteText(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }

    static ToolResult Live(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        return RunProgram(VIVOR_LIVE_PATH, arguments, environment);
    }
    static ToolResult Render(const std::vector<std::string>& arguments)
    {
        return RunProgram(VIVOR_RENDER_PATH, arguments);
    }

    // Frames 1..frames of vivor_render with `extra` arguments, straight RGBA top to bottom.
    std::vector<Rgba> RenderFrames(const std::vector<std::string>& extra, int frames, const std::string& name = "r")
    {
        std::vector<std::string> arguments = {
            "--size", kSize, "--frames", std::to_string(frames), "--quiet", "-o", Path(name + "/f_%04d.png")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ToolResult run = Render(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<Rgba> pictures;
        for (int i = 1; i <= frames; ++i) {
            char file[32];
            std::snprintf(file, sizeof(file), "/f_%04d.png", i);
            pictures.push_back(Picture(name + file));
        }
        return pictures;
    }

    // True once `done()` holds, false after a minute.
    static bool WaitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }
    bool WaitForFile(const std::string& name) const
    {
        const bool found = WaitUntil([&] { return std::filesystem::exists(Path(name)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // written whole
        return found;
    }
    static bool WaitForError(const tooltest::ToolProcess& tool, const std::string& text)
    {
        return WaitUntil([&] { return tool.ErrorSoFar().find(text) != std::string::npos; });
    }

    // Keys go to the live window through the X server's test extension, as a keyboard
    // types them: the window is found and focused first.
    static void FocusLiveWindow()
    {
        ASSERT_EQ(access(kXdotool, X_OK), 0) << "xdotool is not installed (Debian package xdotool; scripts/setup.sh)";
        const ToolResult found = RunProgram(kXdotool, {"search", "--sync", "--name", "Vivor ERA live"});
        ASSERT_EQ(found.exitCode, 0) << found.err;
        const std::string window = found.out.substr(0, found.out.find('\n'));
        ASSERT_EQ(RunProgram(kXdotool, {"windowfocus", "--sync", window}).exitCode, 0);
    }
    static void Type(const std::string& key) { EXPECT_EQ(RunProgram(kXdotool, {"key", key}).exitCode, 0) << key; }

    Rgba Picture(const std::string& name) const
    {
        const DecodedClip clip = ReadClip(Path(name));
        EXPECT_EQ(clip.width, kWidth) << name;
        EXPECT_EQ(clip.height, kHeight) << name;
        return clip.frames.empty() ? Rgba() : clip.frames[0].rgba;
    }

private:
    static std::unique_ptr<tooltest::VirtualDisplay> sDisplay;
};

std::unique_ptr<tooltest::VirtualDisplay> LiveTool::sDisplay;

int MaxDifference(const Rgba& a, const Rgba& b)
{
    if (a.size() != b.size() || a.empty()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

double MeanDifference(const Rgba& a, const Rgba& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
    return a.empty() ? 0.0 : sum / a.size();
}

// A keyed clip of 12 frames: an opaque block crossing a transparent picture.
void WriteMovingClip(const std::string& path)
{
    std::vector<Rgba> frames;
    for (int f = 0; f < 12; ++f)
        frames.push_back(MakePicture(kWidth, kHeight, [f](int x, int y) {
            const bool inside = x >= 20 + 8 * f && x < 60 + 8 * f && y >= 15 && y < 80;
            return inside ? std::array<uint8_t, 4>{200, 170, 120, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
        }));
    mediatest::WriteClip(path, "qtrle", "argb", kWidth, kHeight, 30, frames);
}

} // namespace

// [SECTION] The same picture as the offline host

struct SameFrameCase {
    const char* name;
    bool clip;                      // the moving clip made here, else the built-in clip
    std::vector<std::string> extra; // "@" stands for the test's folder
    int frames;
};

class LiveToolSameFrame : public LiveTool, public ::testing::WithParamInterface<SameFrameCase> { };

TEST_P(LiveToolSameFrame, SnapshotOfFrameNIsFrameNOfTheRenderTool)
{
    const SameFrameCase& c = GetParam();
    WriteText("look.json", "{ \"Hue\": 0.8, \"Material\": \"Sparks\", \"Debris\": 1, \"Scope\": \"Person\" }");
    std::vector<std::string> extra;
    if (c.clip) {
        WriteMovingClip(Path("moving.mov"));
        extra.push_back(Path("moving.mov"));
    }
    for (std::string argument : c.extra) extra.push_back(argument[0] == '@' ? Path(argument.substr(2)) : argument);

    std::vector<std::string> live = {
        "--size", kSize, "--frames", std::to_string(c.frames), "--snapshot", Path("snapshot.png")};
    live.insert(live.end(), extra.begin(), extra.end());
    const ToolResult run = Live(live);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Rgba> rendered = RenderFrames(extra, c.frames);
    const Rgba snapshot = Picture("snapshot.png");
    ASSERT_FALSE(snapshot.empty());

    EXPECT_LE(MaxDifference(snapshot, rendered.back()), 1) << "frame " << c.frames;
    EXPECT_GT(MeanDifference(snapshot, rendered[c.frames - 2]), 0.05) << "the frame before differs: frame N, not N-1";
    EXPECT_GT(*std::max_element(snapshot.begin() + 3, snapshot.end()), 100) << "the snapshot holds a picture";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveToolSameFrame,
    ::testing::Values(SameFrameCase{"BuiltInClip", false, {}, 6}, SameFrameCase{"Clip", true, {}, 5},
                      SameFrameCase{"Set", true, {"--set", "Hue=0.1", "--set", "Studio 3D=0.7"}, 4},
                      SameFrameCase{"Look", false, {"--look", "@/look.json"}, 6},
                      SameFrameCase{"SetWinsOverLook", false, {"--look", "@/look.json", "--set", "Hue=0.3"}, 5}),
    [](const ::testing::TestParamInfo<SameFrameCase>& test) { return test.param.name; });

TEST_F(LiveTool, AClipOnStandardInputPlaysOnceAndTheRunEndsWithIt)
{
    // In a container read front to back, as a pipe is.
    WriteMovingClip(Path("moving.mov"));
    RunFfmpeg({"-i", Path("moving.mov"), "-c:v", "ffv1", "-pix_fmt", "bgra", Path("moving.mkv")});
    const auto piped = [&](const std::vector<std::string>& arguments) {
        return tooltest::ToolProcess(arguments, {}, VIVOR_LIVE_PATH, Path("moving.mkv")).Wait();
    };
    ToolResult run = piped({"-", "--frames", "12", "--snapshot", Path("last.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LE(MaxDifference(Picture("last.png"), RenderFrames({Path("moving.mkv")}, 12).back()), 1);

    // More frames than the pipe holds: it cannot be played again.
    run = piped({"-", "--frames", "20"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vivor_live: standard input ended after 12 frames, before frame 20 of --frames (a pipe is "
                       "played once)\n");

    // On the clip's clock, the window closes at its end.
    run = tooltest::ToolProcess({"60", VIVOR_LIVE_PATH, "-"}, {}, "/usr/bin/timeout", Path("moving.mkv")).Wait();
    EXPECT_EQ(run.exitCode, 0) << "124: still running after a minute; " << run.err;
    EXPECT_EQ(run.out, "vivor_live: the clip on standard input has ended\n");
    EXPECT_EQ(run.err, "");
}

// [SECTION] Scripts: the panel's actions by frame

TEST_F(LiveTool, ASetAtFrameFiveShowsFromFrameSixOn)
{
    WriteText("script",
              "5 snapshot " + Path("s5.png") + "\n5 set Hue=0.5\n6 snapshot " + Path("s6.png") + "\n7 snapshot " +
                  Path("s7.png") + "\n");
    const ToolResult run = Live({"--size", kSize, "--frames", "7", "--script", Path("script")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Rgba> defaults = RenderFrames({}, 5, "defaults");
    const std::vector<Rgba> hue = RenderFrames({"--set", "Hue=0.5"}, 7, "hue");

    EXPECT_LE(MaxDifference(Picture("s5.png"), defaults[4]), 1) << "frame 5 is rendered before the set";
    EXPECT_GT(MeanDifference(Picture("s5.png"), hue[4]), 0.5);
    EXPECT_LE(MaxDifference(Picture("s6.png"), hue[5]), 1) << "frame 6";
    EXPECT_LE(MaxDifference(Picture("s7.png"), hue[6]), 1) << "frame 7";
}

TEST_F(LiveTool, PauseStepsAndTheWindowsSizeLeaveTheFramesAsTheyAre)
{
    // Paused at 2 and stepped through 3 and 4; the window minimised, made tiny and large
    // again: none of it changes what the module renders.
    WriteText("script", "2 pause\n2 step\n3 minimise\n3 step\n4 window 1x1\n4 play\n6 window 500x300\n");
    const ToolResult run = Live(
        {"--size", kSize, "--frames", "8", "--script", Path("script"), "--snapshot", Path("snapshot.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Rgba> rendered = RenderFrames({}, 8);
    EXPECT_LE(MaxDifference(Picture("snapshot.png"), rendered[7]), 1);
}

TEST_F(LiveTool, AWindowOfNoPixelsDrawsNothingWhileTheEffectGoesOn)
{
    // "window 0x0" tells the loop what Windows reports for a minimised window (X11 has no
    // window of no pixels). The screenshot asked for meanwhile waits for the window to be
    // back at its size, which is the size it had: no event says so. The module renders
    // every frame as before, and nothing fails (no OpenGL error is reported).
    WriteText("script", "2 window 0x0\n3 screenshot " + Path("window.png") + "\n6 window 400x300\n");
    const ToolResult run = Live({"--size", kSize, "--window", "400x300", "--frames", "10", "--script", Path("script"),
                                 "--snapshot", Path("snapshot.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const DecodedClip window = ReadClip(Path("window.png"));
    EXPECT_EQ(window.width, 400);
    EXPECT_EQ(window.height, 300);
    const std::vector<Rgba> rendered = RenderFrames({}, 10);
    EXPECT_LE(MaxDifference(Picture("snapshot.png"), rendered[9]), 1);
}

TEST_F(LiveTool, ALoadedLookShowsFromTheNextFrame)
{
    WriteText("look.json", "{\"Hue\": 0.15, \"Boxes\": 0.9}");
    WriteText("script", "3 look " + Path("look.json") + "\n");
    const ToolResult run = Live(
        {"--size", kSize, "--frames", "5", "--script", Path("script"), "--snapshot", Path("snapshot.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Rgba> rendered = RenderFrames({"--set", "Hue=0.15", "--set", "Boxes=0.9"}, 5);
    EXPECT_LE(MaxDifference(Picture("snapshot.png"), rendered[4]), 1);
}

TEST_F(LiveTool, ARestartPlaysTheClipFromItsFirstFrameAgain)
{
    // The block crosses the picture: after the restart at frame 6 the input shows the
    // clip's first frame again, so the next picture is far nearer frame 1's than frame 7's.
    WriteMovingClip(Path("moving.mov"));
    WriteText("script", "6 restart\n");
    const ToolResult run = Live({Path("moving.mov"), "--size", kSize, "--frames", "7", "--script", Path("script"),
                                 "--snapshot", Path("snapshot.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Rgba> rendered = RenderFrames({Path("moving.mov")}, 7);
    const Rgba snapshot = Picture("snapshot.png");
    EXPECT_LT(MeanDifference(snapshot, rendered[0]) * 3, MeanDifference(snapshot, rendered[6]));
}

// A script's frames are the frames the run plays, paused or not: a pause holds the
// picture while the count goes on, so a script that pauses reaches its later lines and
// --frames. A snapshot named with a frame field is named by the clip frame it holds.
TEST_F(LiveTool, AScriptThatPausesGoesOnCountingFramesAndEnds)
{
    struct PauseCase {
        const char* name;
        std::string script;
        int clipFrame; // the frame the snapshot at frame 20 holds
    };
    const PauseCase cases[] = {
        {"paused to the end", "10 pause\n", 10},
        {"paused, stepped, played", "10 pause\n11 step\n12 play\n", 19},
        {"stepped twice while paused", "10 pause\n12 step\n14 step\n", 12},
    };
    const std::vector<Rgba> rendered = RenderFrames({}, 19);
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("script", c.script + "20 snapshot " + Path("at20_%04d.png") + "\n");
        // A run that would not end is stopped after a minute (exit 124).
        const ToolResult run = RunProgram("/usr/bin/timeout", {"60", VIVOR_LIVE_PATH, "--size", kSize, "--frames",
                                                               "20", "--script", Path("script"), "-y"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        char name[32];
        std::snprintf(name, sizeof(name), "at20_%04d.png", c.clipFrame);
        ASSERT_TRUE(std::filesystem::exists(Path(name))) << ::testing::PrintToString(tooltest::FilesIn(Path("")));
        EXPECT_LE(MaxDifference(Picture(name), rendered[c.clipFrame - 1]), 1);
        std::filesystem::remove(Path(name));
    }
}

// After a restart the count goes on: frame 14 is the run's 14th, which shows the clip's
// first frame again, and the snapshot's name says so.
TEST_F(LiveTool, AfterARestartTheCountGoesOnAndTheSnapshotNamesTheClipFrame)
{
    WriteText("script", "13 restart\n14 snapshot " + Path("after_%d.png") + "\n15 snapshot " + Path("then_%d.png") +
                            "\n");
    const ToolResult run = Live({"--size", kSize, "--frames", "15", "--script", Path("script")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(Path("after_1.png")));
    EXPECT_TRUE(std::filesystem::exists(Path("then_2.png")));
}

// A screenshot's panel is drawn in the pass of its picture: the frame label there says the
// frame the picture shows (the panel is otherwise redrawn four times a second only).
TEST_F(LiveTool, AScreenshotsFrameLabelIsThatOfItsPicture)
{
    // The label's place in the panel of a window for a 160 x 90 output, right of the
    // Restart button: "frame 6  0.17 s".
    const auto label = [&](const std::string& script) {
        WriteText("script", script + "6 screenshot " + Path("shot.png") + "\n");
        const ToolResult run = Live({"--size", kSize, "--frames", "6", "--script", Path("script"), "-y"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const DecodedClip shot = ReadClip(Path("shot.png"));
        EXPECT_EQ(shot.width, 520);
        Rgba crop;
        for (int y = 124; y < 148 && y < shot.height; ++y)
            for (int x = 440; x < 505 && x < shot.width; ++x)
                for (int c = 0; c < 4; ++c) crop.push_back(shot.frames.at(0).rgba[(static_cast<size_t>(y) * shot.width + x) * 4 + c]);
        return crop;
    };
    const Rgba sixth = label(""), again = label("");
    const Rgba restarted = label("4 restart\n"); // the picture is the clip's frame 2, at the same time
    EXPECT_EQ(MaxDifference(sixth, again), 0) << "the same frame, the same label";
    EXPECT_GT(MeanDifference(sixth, restarted), 1.0) << "frame 6 and frame 2 of the clip are labelled apart";
}

TEST_F(LiveTool, AnOutputSizeChangeRendersAtTheNewSize)
{
    WriteText("script", "2 size 96x54\n");
    const ToolResult run = Live(
        {"--size", kSize, "--frames", "6", "--script", Path("script"), "--snapshot", Path("small.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip small = ReadClip(Path("small.png"));
    EXPECT_EQ(small.width, 96);
    EXPECT_EQ(small.height, 54);
}

// [SECTION] Tempo: what the module is sent through the beat call
// BeatProbe.so shows the last beat call in every pixel: red = bpm, green = bar phase
// in 255ths.

const std::vector<std::string> kProbe = {"--module", BEAT_PROBE_PATH};

struct TempoCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string script;
    int frames; // the snapshot's frame: the one after the script's last line
    int bpm;    // sent with that frame
};

class LiveToolTempo : public LiveTool, public ::testing::WithParamInterface<TempoCase> { };

TEST_P(LiveToolTempo, TheSnapshotFrameCarriesTheTempoAndPhaseTheRenderToolSends)
{
    // The render tool at the tempo the case expects sends the same tempo and bar phase
    // with its frame N: the phase follows the tempo and the clip's time.
    const TempoCase& c = GetParam();
    WriteText("script", c.script);
    std::vector<std::string> arguments = {
        "--size",   kSize,         "--frames", std::to_string(c.frames), "--snapshot", Path("snapshot.png"),
        "--script", Path("script")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), kProbe.begin(), kProbe.end());
    const ToolResult run = Live(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> render = kProbe;
    render.insert(render.end(), {"--bpm", std::to_string(c.bpm)});
    const Rgba expected = RenderFrames(render, c.frames).back();
    const Rgba snapshot = Picture("snapshot.png");
    ASSERT_FALSE(snapshot.empty());
    EXPECT_EQ(static_cast<int>(snapshot[0]), c.bpm) << "bpm";
    EXPECT_EQ(MaxDifference(snapshot, expected), 0)
        << "bpm " << int(snapshot[0]) << ", phase " << int(snapshot[1]) << " against " << int(expected[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveToolTempo,
    ::testing::Values(
        TempoCase{"CommandLine", {"--bpm", "97"}, "", 4, 97},
        TempoCase{"ScriptBpm", {"--bpm", "97"}, "2 bpm 75\n", 3, 75},
        // Frames 1, 16, 31 and 46 of a 30 fps clip: half a second apart.
        TempoCase{"FourTaps", {"--bpm", "60"}, "1 tap\n16 tap\n31 tap\n46 tap\n", 47, 120},
        TempoCase{"OneTapLeavesTheTempo", {"--bpm", "60"}, "1 tap\n", 3, 60},
        // 120 from the first two; after 2.5 s without a tap only the last two count: 90
        // (all four would give 49).
        TempoCase{"ALongGapStartsTheCountAgain", {"--bpm", "60"}, "1 tap\n16 tap\n91 tap\n111 tap\n", 112, 90},
        // Three taps 12 frames apart, then nine 20 frames apart: the last eight give 90
        // (all twelve would give 101).
        TempoCase{"TheLastEightTapsCount",
                  {"--bpm", "60"},
                  "1 tap\n13 tap\n25 tap\n37 tap\n57 tap\n77 tap\n97 tap\n117 tap\n137 tap\n157 tap\n177 "
                  "tap\n197 tap\n",
                  198,
                  90},
        // Two taps at one instant of the clip's clock (as while paused): the second starts
        // the count again, so the next tap 20 frames on gives 90.
        TempoCase{"TapsAtOneInstantStartAgain", {"--bpm", "60"}, "1 tap\n21 tap\n21 tap\n41 tap\n", 42, 90}),
    [](const ::testing::TestParamInfo<TempoCase>& test) { return test.param.name; });

TEST_F(LiveTool, EveryFrameCarriesTheBeatTheRenderToolSends)
{
    // Frames 1 to 6 of the built-in clip at 25 fps and 137 bpm: the bar phase moves each
    // frame, as the render tool moves it.
    std::string script;
    for (int frame = 1; frame <= 6; ++frame)
        script += std::to_string(frame) + " snapshot " + Path("s" + std::to_string(frame) + ".png") + "\n";
    WriteText("script", script);
    std::vector<std::string> arguments = {"--size", kSize,   "--frames", "6",        "--fps",
                                          "25",     "--bpm", "137",      "--script", Path("script")};
    arguments.insert(arguments.end(), kProbe.begin(), kProbe.end());
    const ToolResult run = Live(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> render = kProbe;
    render.insert(render.end(), {"--fps", "25", "--bpm", "137"});
    const std::vector<Rgba> rendered = RenderFrames(render, 6);
    for (int frame = 1; frame <= 6; ++frame) {
        const Rgba snapshot = Picture("s" + std::to_string(frame) + ".png");
        ASSERT_FALSE(snapshot.empty());
        EXPECT_EQ(static_cast<int>(snapshot[0]), 137) << "frame " << frame;
        EXPECT_EQ(MaxDifference(snapshot, rendered[frame - 1]), 0) << "frame " << frame;
    }
    EXPECT_NE(rendered[0][1], rendered[5][1]) << "the phase moves";
}

// [SECTION] Looks

TEST_F(LiveTool, ASavedLookRendersTheSameInTheRenderTool)
{
    WriteText("script",
              "1 set Hue=0.3\n1 set Material=Sparks\n1 set Studio 3D=0.123456789\n1 set Scope=Person\n"
              "1 set Mask Source=Person (auto)\n1 save " +
                  Path("saved.json") + "\n1 quit\n");
    const ToolResult run = Live({"--size", kSize, "--script", Path("script")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream file(Path("saved.json"));
    const std::string look((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_THAT(look, HasSubstr("\"Hue\": 0.3,"));
    EXPECT_THAT(look, HasSubstr("\"Material\": \"Sparks\","));
    EXPECT_THAT(look, HasSubstr("\"Mask_Source\": \"Person (auto)\","))
        << "a label with a space and parentheses, as the panel's combo and a script set it";
    EXPECT_THAT(look, HasSubstr("\"Render_Scale\": \"Auto\"\n}"));
    EXPECT_EQ(std::count(look.begin(), look.end(), '\n'), 24) << "braces and all 22 parameters:\n" << look;

    const std::vector<Rgba> fromLook = RenderFrames({"--look", Path("saved.json")}, 3, "look");
    const std::vector<Rgba> fromSet = RenderFrames(
        {"--set", "Hue=0.3", "--set", "Material=Sparks", "--set", "Studio 3D=0.123456789", "--set", "Scope=Person",
         "--set", "Mask Source=Person (auto)"},
        3, "set");
    EXPECT_EQ(MaxDifference(fromLook[2], fromSet[2]), 0);
    const std::vector<Rgba> setWins = RenderFrames({"--look", Path("saved.json"), "--set", "Hue=0.7"}, 3, "wins");
    EXPECT_GT(MeanDifference(setWins[2], fromLook[2]), 0.5) << "--set Hue wins over the look's";
}

// [SECTION] The mask over the picture

TEST_F(LiveTool, ShowMaskTintsThePersonMaskOverThePictureAndOffRestoresIt)
{
    // On the keyed built-in clip with Scope "Person" the mask is the figure: "Show mask"
    // lays magenta over it at 60 % where the mask is full, the rest as it was; a second
    // click gives the picture back, and the look saved meanwhile holds only what a host
    // can set.
    WriteText("script", "3 click Show mask\n8 snapshot " + Path("shown.png") + "\n8 save " +
                            Path("look.json") + "\n8 click Show mask\n12 snapshot " + Path("off.png") +
                            "\n12 quit\n");
    const ToolResult run = Live({"--size", kSize, "--set", "Scope=Person", "--script", Path("script")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Rgba> rendered = RenderFrames({"--set", "Scope=Person"}, 12);
    const Rgba shown = Picture("shown.png");
    const Rgba off = Picture("off.png");
    ASSERT_FALSE(shown.empty() || off.empty());

    // The share of the figure's opaque pixels whose colour is the full tint over the
    // effect's colour of the same frame.
    const auto tinted = [&](const Rgba& picture) {
        const Rgba& effect = rendered[7];
        const double tint[3] = {255.0, 0.1 * 255.0, 0.75 * 255.0};
        int opaque = 0, matching = 0;
        for (size_t i = 0; i + 3 < effect.size(); i += 4) {
            if (effect[i + 3] != 255) continue;
            ++opaque;
            bool all = picture[i + 3] == 255;
            for (int c = 0; c < 3; ++c) all = all && std::abs(picture[i + c] - (0.4 * effect[i + c] + 0.6 * tint[c])) <= 3.0;
            matching += all ? 1 : 0;
        }
        return opaque > 0 ? static_cast<double>(matching) / opaque : 0.0;
    };
    EXPECT_GT(tinted(shown), 0.5) << "the figure under the mask";
    EXPECT_LT(tinted(rendered[7]), 0.05) << "the effect's own picture is not the tint";
    EXPECT_LE(MaxDifference(off, rendered[11]), 1) << "off again: the effect's picture";

    std::ifstream file(Path("look.json"));
    const std::string look((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_THAT(look, ::testing::Not(HasSubstr("Mask_View"))) << look;
}

struct LookErrorCase {
    const char* name;
    const char* look;
    const char* set; // the same value as --set; null where --set has no equivalent
    int exitCode;
    const char* message;
};

class LiveToolLookError : public LiveTool, public ::testing::WithParamInterface<LookErrorCase> { };

TEST_P(LiveToolLookError, BothToolsSayWhatSetSaysInOneLine)
{
    const LookErrorCase& c = GetParam();
    WriteText("look.json", c.look);
    const ToolResult live = Live({"--look", Path("look.json"), "--frames", "1"});
    const ToolResult render = Render({"--look", Path("look.json"), "-o", Path("out/x.mp4")});
    for (const ToolResult* run : {&live, &render}) {
        EXPECT_EQ(run->exitCode, c.exitCode) << run->err;
        EXPECT_THAT(run->err, HasSubstr(c.message));
        EXPECT_EQ(std::count(run->err.begin(), run->err.end(), '\n'), 1) << run->err;
    }
    EXPECT_EQ(live.err.substr(live.err.find(':')), render.err.substr(render.err.find(':')));
    EXPECT_THAT(render.err, HasSubstr("look " + Path("look.json"))) << "the message names the file";
    if (!c.set) return;
    const ToolResult set = Render({"--set", c.set, "-o", Path("out/x.mp4")});
    EXPECT_EQ(render.err, "vivor_render: look " + Path("look.json") + ": " + set.err.substr(set.err.find(": ") + 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveToolLookError,
    ::testing::Values(LookErrorCase{"UnknownName", "{\"Sparkle\": 1}", "Sparkle=1", 2, "unknown parameter \"Sparkle\""},
                      LookErrorCase{"OutOfRange", "{\"Hue\": 0.5, \"Studio 3D\": 2}", "Studio 3D=2", 2,
                                    "outside its range 0 .. 1"},
                      LookErrorCase{"UnknownLabel", "{\"Material\": \"Rock\"}", "Material=Rock", 2,
                                    "Material has no option \"Rock\""},
                      LookErrorCase{"NotJson", "Hue=0.5", nullptr, 2, "is not a JSON object of parameter values"},
                      LookErrorCase{"GivenTwice", "{\"Hue\": 0.5, \"hue\": 0.6}", nullptr, 2, "Hue is given twice"}),
    [](const ::testing::TestParamInfo<LookErrorCase>& test) { return test.param.name; });

// [SECTION] Errors and what must not crash

struct LiveErrorCase {
    const char* name;
    std::vector<std::string> arguments; // "@" stands for the test's folder
    std::vector<std::string> environment;
    int exitCode;
    const char* message;
};

class LiveToolError : public LiveTool, public ::testing::WithParamInterface<LiveErrorCase> { };

TEST_P(LiveToolError, FailsWithItsCodeAndOneLine)
{
    const LiveErrorCase& c = GetParam();
    WriteText("garbage.mp4", "not a video");
    WriteText("bad.script", "3 dance\n");
    WriteText("bad-look.script", "2 look " + Path("missing.json") + "\n");
    tooltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=0.2", Path("video.mp4")});
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument.rfind("@/", 0) == 0 ? Path(argument.substr(2)) : argument);
    const ToolResult run = Live(arguments, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_THAT(run.err, ::testing::StartsWith("vivor_live: "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveToolError,
    ::testing::Values(
        LiveErrorCase{"MissingCamera", {"--camera", "@/video9"}, {}, 1, "no camera at "},
        LiveErrorCase{"NotACamera", {"--camera", "@/garbage.mp4"}, {}, 1, "camera "},
        LiveErrorCase{"UnreadableClip", {"@/garbage.mp4"}, {}, 1, "not know it as a video"},
        LiveErrorCase{"MissingClip", {"@/missing.mov"}, {}, 1, "cannot open input"},
        LiveErrorCase{"NoDisplay", {"--frames", "1"}, {"DISPLAY=", "WAYLAND_DISPLAY="}, 1, "no display"},
        LiveErrorCase{"UnknownScriptAction", {"--script", "@/bad.script"}, {}, 2, "line 1: unknown action \"dance\""},
        LiveErrorCase{
            "ScriptLookMissing", {"--frames", "4", "--script", "@/bad-look.script"}, {}, 1, "line 1: cannot read look"},
        LiveErrorCase{"SnapshotWithoutFrames", {"--snapshot", "@/x.png"}, {}, 2, "--snapshot needs --frames"},
        LiveErrorCase{"UnknownOption", {"--colour", "red"}, {}, 2, "unknown option \"--colour\""},
        LiveErrorCase{"TwoInputs", {"@/garbage.mp4", "-i", "@/other.mp4"}, {}, 2, "one input at a time"},
        LiveErrorCase{"SnapshotTwice",
                      {"--frames", "2", "--snapshot", "@/a.png", "--snapshot", "@/b.png"},
                      {},
                      2,
                      "--snapshot is given twice; give it once"},
        LiveErrorCase{"FpsOfAVideo", {"@/video.mp4", "--fps", "25"}, {}, 2, "--fps applies to stills"},
        LiveErrorCase{"BenchOnStandardInput", {"-", "--bench"}, {}, 2, "--bench needs a clip that can be read again"}),
    [](const ::testing::TestParamInfo<LiveErrorCase>& test) { return test.param.name; });

TEST_F(LiveTool, AnInputThatDisappearsKeepsTheLastPictureAndTheRunGoesOn)
{
    // The clip is deleted while its first pass plays; at its end it cannot be opened
    // again, as a camera that is unplugged cannot: the window goes on with the last
    // picture and says so once.
    std::vector<Rgba> frames;
    for (int f = 0; f < 30; ++f)
        frames.push_back(MakePicture(kWidth, kHeight, [f](int x, int) {
            return std::array<uint8_t, 4>{200, 170, 120, static_cast<uint8_t>(x < 40 + 2 * f ? 255 : 0)};
        }));
    mediatest::WriteClip(Path("gone.mov"), "qtrle", "argb", kWidth, kHeight, 30, frames);
    WriteText("script", "1 snapshot " + Path("started.png") + "\n");
    tooltest::ToolProcess tool(VIVOR_LIVE_PATH,
                               {Path("gone.mov"), "--size", kSize, "--frames", "45", "--script", Path("script"),
                                "--snapshot", Path("last.png")},
                               {});
    WaitForFile("started.png");
    std::filesystem::remove(Path("gone.mov"));
    const ToolResult run = tool.Wait();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err,
                ::testing::MatchesRegex("vivor_live: cannot open input \".*gone.mov\": No such file or "
                                        "directory; keeping the last picture, trying again every second\n"));
    const Rgba last = Picture("last.png");
    ASSERT_FALSE(last.empty());
    EXPECT_GT(*std::max_element(last.begin() + 3, last.end()), 100) << "the held picture, not an empty one";
}

// [SECTION] Cameras
// A camera is opened through FFmpeg's input for it (v4l2 here). Whatever the device
// answers comes back from FFmpeg's opening of the input as its error code; the cases use
// devices that answer as a camera does.

// A terminal in exclusive mode: every other open of it fails with EBUSY, the answer a
// camera driver gives a second user (root is refused too without CAP_SYS_ADMIN).
class ExclusiveTerminal {
public:
    ExclusiveTerminal()
    {
        mMain = posix_openpt(O_RDWR | O_NOCTTY);
        if (mMain < 0 || grantpt(mMain) != 0 || unlockpt(mMain) != 0) throw std::runtime_error("no pseudo-terminal");
        mPath = ptsname(mMain);
        mSecond = open(mPath.c_str(), O_RDWR | O_NOCTTY);
        if (mSecond < 0 || ioctl(mSecond, TIOCEXCL) != 0) throw std::runtime_error("no exclusive terminal");
    }
    ~ExclusiveTerminal()
    {
        close(mSecond);
        close(mMain);
    }
    const std::string& Path() const { return mPath; }

private:
    int mMain = -1;
    int mSecond = -1;
    std::string mPath;
};

enum class Device { Busy, Unreadable, NotACamera, Folder };

struct CameraOpenCase {
    const char* name;
    Device device;
    // Capabilities the run goes without when the test runs as root (as setpriv names
    // them): root's would open what the case needs refused.
    const char* drop;
    const char* message;
};

class LiveToolCameraOpen : public LiveTool, public ::testing::WithParamInterface<CameraOpenCase> { };

TEST_P(LiveToolCameraOpen, FailsWithOneLineAndCodeOne)
{
    const CameraOpenCase& c = GetParam();
    ExclusiveTerminal terminal;
    WriteText("unreadable", "");
    std::filesystem::permissions(Path("unreadable"), std::filesystem::perms::none);
    std::filesystem::create_directory(Path("folder"));
    const std::map<Device, std::string> devices = {{Device::Busy, terminal.Path()},
                                                   {Device::Unreadable, Path("unreadable")},
                                                   {Device::NotACamera, "/dev/null"},
                                                   {Device::Folder, Path("folder")}};
    const std::vector<std::string> arguments = {"--camera", devices.at(c.device), "--frames", "1"};
    ToolResult run;
    if (geteuid() == 0 && *c.drop) {
        std::vector<std::string> wrapped = {std::string("--bounding-set=") + c.drop,
                                            std::string("--inh-caps=") + c.drop, VIVOR_LIVE_PATH};
        wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
        run = RunProgram("/usr/bin/setpriv", wrapped); // util-linux
    } else {
        run = Live(arguments);
    }
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(run.err, ::testing::StartsWith("vivor_live: "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveToolCameraOpen,
    ::testing::Values(CameraOpenCase{"Busy", Device::Busy, "-sys_admin", "is busy: another program is using it"},
                      CameraOpenCase{"NoPermission", Device::Unreadable, "-dac_override,-dac_read_search",
                                     "no permission to open camera"},
                      CameraOpenCase{"NotACamera", Device::NotACamera, "",
                                     "camera /dev/null cannot be used: cannot open input "
                                     "\"/dev/null\": Inappropriate ioctl for device"},
                      CameraOpenCase{"Folder", Device::Folder, "", "cannot be used: cannot open input \"/"}),
    [](const ::testing::TestParamInfo<CameraOpenCase>& test) { return test.param.name; });

TEST_F(LiveTool, ACameraUnpluggedWhileItRunsKeepsTheWindowGoingUntilItIsBack)
{
    // The camera is an MJPEG stream on a named pipe, fed by the ffmpeg program
    // (--camera-format mjpeg). It is unplugged as a USB camera is: its device node goes
    // and its stream stops mid-run (a v4l2 read fails, the pipe ends: either way FFmpeg's
    // read fails and the input has no next picture), so opening it again finds no device
    // until it is plugged in again: a new pipe and feed.
    const auto plugIn = [&] {
        EXPECT_EQ(mkfifo(Path("camera").c_str(), 0600), 0);
        return std::make_unique<tooltest::ToolProcess>(
            FFMPEG_PATH,
            std::vector<std::string>{"-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                     "testsrc2=size=160x90:rate=30", "-f", "mjpeg", "-y", Path("camera")},
            std::vector<std::string>{});
    };
    std::unique_ptr<tooltest::ToolProcess> feed = plugIn();
    // Frame 150 comes long after the few frames the camera sent: from the held picture.
    WriteText("script", "1 snapshot " + Path("started.png") + "\n150 snapshot " + Path("held.png") + "\n");
    tooltest::ToolProcess tool(
        VIVOR_LIVE_PATH,
        {"--camera", Path("camera"), "--camera-format", "mjpeg", "--size", kSize, "--script", Path("script")}, {});
    ASSERT_TRUE(WaitForFile("started.png")) << tool.ErrorSoFar();
    std::filesystem::remove(Path("camera"));
    feed->Signal(SIGKILL);
    feed->Wait();
    const std::string lost = "vivor_live: the camera \"" + Path("camera") +
        "\" stopped sending pictures; keeping the last picture, trying again every second\n";
    EXPECT_TRUE(WaitForError(tool, lost)) << tool.ErrorSoFar();
    EXPECT_TRUE(WaitForFile("held.png")) << "the window goes on with the last picture";

    feed = plugIn();
    EXPECT_TRUE(WaitForError(tool, "vivor_live: the input is back\n")) << tool.ErrorSoFar();
    ASSERT_NO_FATAL_FAILURE(FocusLiveWindow());
    Type("Escape");
    const ToolResult run = tool.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, lost + "vivor_live: the input is back\n") << "each said once";
    const Rgba held = Picture("held.png");
    ASSERT_FALSE(held.empty());
    EXPECT_GT(*std::max_element(held.begin() + 3, held.end()), 100) << "the held picture, not an empty one";
}

// [SECTION] Keys

TEST_F(LiveTool, KeysPauseStepSnapshotShowFullScreenAndQuit)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(Path("")); // S saves snapshot_0001.png ... where the tool runs
    // An earlier session's snapshots stay: the numbers go on after the highest.
    WriteText("snapshot_0002.png", "older");
    tooltest::ToolProcess tool(VIVOR_LIVE_PATH, {"--size", kSize}, {});
    std::filesystem::current_path(before);
    ASSERT_NO_FATAL_FAILURE(FocusLiveWindow());

    Type("space");
    Type("s");
    WaitForFile("snapshot_0003.png");
    Type("s");
    WaitForFile("snapshot_0004.png");
    Type("Right");
    std::this_thread::sleep_for(std::chrono::seconds(2)); // a few passes of the loop: the step is rendered
    Type("s");
    WaitForFile("snapshot_0005.png");
    Type("f");
    Type("Escape");
    const ToolResult run = tool.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tooltest::ReadBytes(Path("snapshot_0002.png")), "older");
    EXPECT_EQ(MaxDifference(Picture("snapshot_0003.png"), Picture("snapshot_0004.png")), 0) << "paused";
    EXPECT_GT(MeanDifference(Picture("snapshot_0004.png"), Picture("snapshot_0005.png")), 0.05) << "one frame on";
}

// Every exit status the live tool can give is in its help, and the signals end it as
// the help says (a shell sees 128 + the signal).
TEST_F(LiveTool, ItsHelpListsEveryExitStatusAndTheSignalsEndItSo)
{
    const ToolResult help = Live({"--help"});
    for (const char* status : {"0 done", "1 failed", "2 bad", "130 after Ctrl-C", "143 after SIGTERM",
                               "129 after SIGHUP"})
        EXPECT_THAT(help.out, HasSubstr(status));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        tooltest::ToolProcess tool(VIVOR_LIVE_PATH, {"--size", kSize}, {});
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the window is up and playing
        tool.Signal(signal);
        const ToolResult run = tool.Wait();
        EXPECT_EQ(run.signal, signal) << run.err;
    }
}

// [SECTION] Bench

TEST_F(LiveTool, BenchPrintsBothRatesAndTheirRatio)
{
    const ToolResult run = Live({"--bench", "--frames", "31", "--size", "64x36"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::ContainsRegex("effect alone +[0-9.]+ fps +[0-9.]+ ms a frame"));
    EXPECT_THAT(run.out, ::testing::ContainsRegex("live window +[0-9.]+ fps +[0-9.]+ ms a frame"));
    EXPECT_THAT(run.out, ::testing::ContainsRegex("live rate / effect-alone rate: [0-9]+\\.[0-9]+"));
    EXPECT_THAT(run.out, ::testing::ContainsRegex("\n +stab [0-9.]+ matte [0-9.]+ fields [0-9.]+ .* debris [0-9.]+"));
}

// [SECTION] The user's files

struct LiveFileCase {
    const char* name;
    std::vector<std::string> arguments; // "@" stands for the test's folder
    std::string script;                 // run after "1 snapshot @/started.png"; "@" as above
    int exitCode;
    const char* message; // in standard error; empty when the run succeeds
    std::vector<std::string> written; // files of the folder the run writes anew
};

class LiveToolFiles : public LiveTool, public ::testing::WithParamInterface<LiveFileCase> {
protected:
    std::string Expand(std::string text) const
    {
        for (size_t at; (at = text.find("@/")) != std::string::npos;) text.replace(at, 2, Path(""));
        return text;
    }
};

TEST_P(LiveToolFiles, AreCheckedBeforeAnythingPlays)
{
    // Every file here holds "older" or a picture of its own; a refused run leaves every
    // one as it was and plays nothing (its script's first snapshot is never written).
    const LiveFileCase& c = GetParam();
    mediatest::WriteClip(Path("still.png"), "png", "rgba", kWidth, kHeight, 30,
                         {MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{90, 60, 30, 255}; })});
    for (const char* name : {"older.png", "older.json", "file"}) WriteText(name, "older");
    std::filesystem::create_hard_link(Path("still.png"), Path("hard.png"));
    WriteText("script", Expand("1 snapshot @/started.png\n" + c.script));
    std::vector<std::string> arguments = {"--size", kSize, "--script", Path("script")};
    for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument));
    const std::string still = tooltest::ReadBytes(Path("still.png"));

    const ToolResult run = Live(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode != 0) {
        EXPECT_THAT(run.err, ::testing::StartsWith("vivor_live: "));
        EXPECT_THAT(run.err, HasSubstr(Expand(c.message)));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    std::set<std::string> expected = {"still.png", "hard.png", "older.png", "older.json", "file", "script"};
    expected.insert(c.written.begin(), c.written.end());
    EXPECT_THAT(tooltest::FilesIn(Path("")), ::testing::UnorderedElementsAreArray(expected));
    EXPECT_TRUE(tooltest::ReadBytes(Path("still.png")) == still) << "the input is never written";
    for (const char* name : {"older.png", "older.json"}) {
        const bool replaced = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
        EXPECT_EQ(tooltest::ReadBytes(Path(name)) != "older", replaced) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveToolFiles,
    ::testing::Values(
        LiveFileCase{"SnapshotExists", {"--frames", "2", "--snapshot", "@/older.png"}, "", 2,
                     "the output \"@/older.png\" exists; give -y", {}},
        LiveFileCase{"ScriptSnapshotExists", {"--frames", "3"}, "2 snapshot @/older.png\n", 2, "exists; give -y", {}},
        LiveFileCase{"ScriptScreenshotExists", {"--frames", "3"}, "2 screenshot @/older.png\n", 2, "exists; give -y", {}},
        LiveFileCase{"ScriptSaveExists", {"--frames", "3"}, "2 save @/older.json\n", 2, "exists; give -y", {}},
        LiveFileCase{"ReplacedWithY",
                     {"--frames", "3", "-y", "--snapshot", "@/older.png"},
                     "2 save @/older.json\n",
                     0,
                     "",
                     {"started.png", "older.png", "older.json"}},
        LiveFileCase{"TheInputEvenWithY", {"@/still.png", "--frames", "2", "-y", "--snapshot", "@/still.png"}, "", 2,
                     "\"@/still.png\" is the clip played; a picture is written under another name", {}},
        LiveFileCase{"TheInputByAHardLink", {"@/still.png", "--frames", "3", "-y"}, "2 snapshot @/hard.png\n", 2,
                     "is the clip played", {}},
        LiveFileCase{"ALookSavedOverTheInput", {"@/still.png", "--frames", "3", "-y"}, "2 save @/still.png\n", 2,
                     "\"@/still.png\" is the clip played; the look is saved under another name, never over it", {}},
        LiveFileCase{"AFolderThatCannotBeMade", {"--frames", "2", "--snapshot", "@/file/x.png"}, "", 1,
                     "cannot write to folder \"@/file\"", {}},
        LiveFileCase{"AMissingFolderIsMade",
                     {"--frames", "2", "--snapshot", "@/shots/x.png"},
                     "",
                     0,
                     "",
                     {"started.png", "shots"}},
        // Every line's value is checked before the first frame, with the command line's limits.
        LiveFileCase{"ScriptSizeTooLarge", {"--frames", "70"}, "60 size 100000x100000\n", 2,
                     "line 2: size width needs a whole number from 16 to 8192, not \"100000\"", {}},
        LiveFileCase{"ScriptSizeUnderSizesLimit", {"--frames", "70"}, "60 size 1x1\n", 2,
                     "line 2: size width needs a whole number from 16 to 8192", {}},
        LiveFileCase{"ScriptBpmZero", {"--frames", "70"}, "60 bpm 0\n", 2, "line 2: bpm needs a number from 1 to 999",
                     {}},
        LiveFileCase{"ScriptSetUnknown", {"--frames", "70"}, "60 set Sparkle=1\n", 2,
                     "line 2: unknown parameter \"Sparkle\"", {}},
        LiveFileCase{"ScriptSetOutOfRange", {"--frames", "70"}, "60 set Hue=7\n", 2, "line 2: ", {}},
        LiveFileCase{"ScriptLookMissing", {"--frames", "70"}, "60 look @/missing.json\n", 1,
                     "line 2: cannot read look", {}},
        LiveFileCase{"ScriptWindowBad", {"--frames", "70"}, "60 window 9x\n", 2, "line 2: window needs WIDTHxHEIGHT",
                     {}},
        LiveFileCase{"SnapshotNotPng", {"--frames", "2", "--snapshot", "@/x.jpg"}, "", 2,
                     "--snapshot writes a PNG picture; give a name ending in .png", {}},
        LiveFileCase{"ScreenshotNotPng", {"--frames", "3"}, "2 screenshot @/x.jpg\n", 2,
                     "line 2: screenshot writes a PNG picture", {}}),
    [](const ::testing::TestParamInfo<LiveFileCase>& test) { return test.param.name; });

// vivor_live run in `folder`, where the window's own files (snapshot_0001.png, look.json)
// go.
ToolResult LiveInFolder(const std::string& folder, const std::vector<std::string>& arguments)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const ToolResult run = RunProgram(VIVOR_LIVE_PATH, arguments);
    std::filesystem::current_path(before);
    return run;
}

TEST_F(LiveTool, SaveLookAsksBeforeItReplacesAFileAndWritesBackToTheLoadedLook)
{
    // The look field shows --look's file: "Save look" writes back to it, once the user
    // answered the question the panel asks about a file that exists.
    struct AnswerCase {
        const char* name;
        std::string clicks;
        bool replaced;
    };
    const AnswerCase cases[] = {
        {"no answer", "2 click Save look\n", false},
        {"kept", "2 click Save look\n3 click Keep it\n", false},
        {"replaced", "2 click Save look\n3 click Replace\n", true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stage = "{\"Hue\": 0.25}";
        WriteText("stage.json", stage);
        WriteText("script", c.clicks + "5 quit\n");
        const ToolResult run = LiveInFolder(Path(""), {"--size", kSize, "--look", Path("stage.json"), "--set",
                                                       "Hue=0.75", "--script", Path("script")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string saved = tooltest::ReadBytes(Path("stage.json"));
        if (c.replaced)
            EXPECT_THAT(saved, HasSubstr("\"Hue\": 0.75,"));
        else
            EXPECT_EQ(saved, stage);
        EXPECT_FALSE(std::filesystem::exists(Path("look.json"))) << "nothing saved under the default name";
    }
    WriteText("script", "2 click Save everything\n");
    const ToolResult run = LiveInFolder(Path(""), {"--size", kSize, "--script", Path("script")});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("line 1: the panel shows no button \"Save everything\""));
}

// [SECTION] A script's frames are the clip's

TEST_F(LiveTool, AScriptsFrameNIsTheClipsFrameNWithoutFrames)
{
    // Without --frames the window plays on the clip's clock; a script still sees every
    // frame: --help's taps give 120 and frame 45's snapshot is frame 45.
    WriteText("taps", "1 tap\n16 tap\n31 tap\n46 tap\n47 snapshot " + Path("tempo.png") + "\n47 quit\n");
    std::vector<std::string> arguments = {"--size", kSize, "--bpm", "60", "--script", Path("taps")};
    arguments.insert(arguments.end(), kProbe.begin(), kProbe.end());
    ToolResult run = Live(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Rgba tempo = Picture("tempo.png");
    ASSERT_FALSE(tempo.empty());
    EXPECT_EQ(static_cast<int>(tempo[0]), 120) << "bpm";

    WriteText("frame", "45 snapshot " + Path("frame45.png") + "\n45 quit\n");
    run = Live({"--size", kSize, "--script", Path("frame")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LE(MaxDifference(Picture("frame45.png"), RenderFrames({}, 45).back()), 1);
}

// [SECTION] The window's size

TEST_F(LiveTool, ANarrowWindowKeepsHalfForThePictureAndALargeOneFitsTheScreen)
{
    // The probe's picture is one colour, red 120 at 120 bpm: its pixels in the window's
    // middle row are the picture's width.
    WriteText("script", "3 screenshot " + Path("narrow.png") + "\n");
    std::vector<std::string> arguments = {"--size",   kSize,         "--window", "400x300", "--frames",
                                          "4",        "--script",    Path("script"), "--bpm", "120"};
    arguments.insert(arguments.end(), kProbe.begin(), kProbe.end());
    ToolResult run = Live(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip narrow = ReadClip(Path("narrow.png"));
    ASSERT_EQ(narrow.width, 400);
    ASSERT_EQ(narrow.height, 300);
    const Rgba& window = narrow.frames[0].rgba;
    int picture = 0;
    for (int x = 0; x < narrow.width; ++x) {
        const size_t at = (static_cast<size_t>(narrow.height / 2) * narrow.width + x) * 4;
        picture += window[at] == 120 && window[at + 2] == 0;
    }
    EXPECT_GE(picture, 200) << "of 400";

    // The private X server's screen is 1280 x 800.
    WriteText("script", "2 screenshot " + Path("large.png") + "\n");
    run = Live({"--size", kSize, "--window", "3000x2000", "--frames", "3", "--script", Path("script")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip large = ReadClip(Path("large.png"));
    EXPECT_LE(large.width, 1280);
    EXPECT_LE(large.height, 800);
}

// [SECTION] Pass times

TEST_F(LiveTool, BlitAndDebrisAreTimedApart)
{
    // At most one of the two runs in a frame: the blit at a render scale below 1, the
    // debris layer with a material and some debris. The one that does not run has no time.
    struct StageCase {
        const char* name;
        std::vector<std::string> sets;
        bool blit;
        bool debris;
    };
    const StageCase cases[] = {
        {"neither", {"--set", "Material=None"}, false, false},
        {"blit", {"--set", "Material=None", "--set", "Render Scale=50%"}, true, false},
        {"debris", {"--set", "Material=Sparks", "--set", "Debris=1"}, false, true},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Large enough for llvmpipe to cut the frame into several tiles: a query with no
        // draws in it reads the spread of the tiles' times, nonzero, where there are.
        std::vector<std::string> arguments = {"--bench", "--frames", "31", "--size", "320x180"};
        arguments.insert(arguments.end(), c.sets.begin(), c.sets.end());
        const ToolResult run = Live(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::smatch times;
        ASSERT_TRUE(std::regex_search(run.out, times, std::regex(" blit ([0-9.]+) debris ([0-9.]+)"))) << run.out;
        EXPECT_EQ(std::stod(times[1]) > 0.0, c.blit) << run.out;
        EXPECT_EQ(std::stod(times[2]) > 0.0, c.debris) << run.out;
    }
}
