// vivor_render and the user's files: an output that exists is replaced only with -y, the
// input never, by any path; a PNG sequence leaves no older frames mixed into the new one;
// a failed render, the contact sheet's included, leaves no output and an older one as it
// was; outputs to a pipe, .webm with alpha. The real program, at small sizes.
#include "ToolTest.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RenderToolOutputs : public tooltest::FolderTest {
protected:
    // A 4-frame clip with an opaque top-left quarter, the input of most cases.
    std::string MakeInput(const std::string& name)
    {
        const Rgba quarter = MakePicture(kWidth, kHeight, [](int x, int y) {
            const bool inside = x < kWidth / 2 && y < kHeight / 2;
            return inside ? std::array<uint8_t, 4>{220, 180, 140, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
        });
        WriteClip(Path(name), "png", "rgba", kWidth, kHeight, 30, {quarter, quarter, quarter, quarter});
        return Path(name);
    }

private:
    std::string mFolder;
};

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

} // namespace

// [SECTION] The input is never an output

struct SameFileCase {
    const char* name;
    const char* output; // relative to the test folder, which holds in/clip.mov
    void (*prepare)(const std::string& folder);
};

TEST_F(RenderToolOutputs, TheInputIsNeverWrittenOverByAnyPathEvenWithOverwrite)
{
    std::filesystem::create_directory(Path("in"));
    const std::string input = MakeInput("in/clip.mov");
    const std::string before = ReadBytes(input);
    ASSERT_FALSE(before.empty());
    const SameFileCase cases[] = {
        {"the same name", "in/clip.mov", nullptr},
        {"through ../", "in/../in/clip.mov", nullptr},
        {"a symbolic link", "link.mov",
         [](const std::string& folder) { std::filesystem::create_symlink(folder + "/in/clip.mov", folder + "/link.mov"); }},
        {"a hard link", "hard.mov",
         [](const std::string& folder) { std::filesystem::create_hard_link(folder + "/in/clip.mov", folder + "/hard.mov"); }},
    };
    for (const SameFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare(Path(""));
        const ToolResult run = RunTool({input, "--frames", "2", "-y", "-o", Path(c.output)});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_THAT(run.err, HasSubstr("is the input"));
        EXPECT_TRUE(ReadBytes(input) == before) << "the input's bytes changed";
    }
    // An input sequence and an output sequence over the same frames.
    std::filesystem::create_directory(Path("seq"));
    WriteClip(Path("seq/f_%04d.png"), "png", "rgba", kWidth, kHeight, 30,
              {MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{9, 9, 9, 255}; })});
    const std::string frame = ReadBytes(Path("seq/f_0001.png"));
    const ToolResult run = RunTool({Path("seq/f_%04d.png"), "-y", "-o", Path("seq/f_%04d.png")});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("names the input's frames"));
    EXPECT_TRUE(ReadBytes(Path("seq/f_0001.png")) == frame);
}

// [SECTION] Outputs that exist

struct ExistingCase {
    const char* name;
    std::vector<std::string> flags;
    bool readOnly;
    int exitCode;
    const char* message; // in standard error; empty when the run succeeds
};

TEST_F(RenderToolOutputs, AnExistingOutputIsReplacedOnlyWithOverwrite)
{
    const std::string input = MakeInput("clip.mov");
    const ExistingCase cases[] = {
        {"no flag", {}, false, 2, "exists; give -y to replace it"},
        {"-n", {"-n"}, false, 2, "exists; give -y to replace it"},
        {"-y on a read-only file", {"-y"}, true, 1, "is read-only"},
        {"-y", {"-y"}, false, 0, ""},
        {"--overwrite", {"--overwrite"}, false, 0, ""},
    };
    for (const ExistingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = Path("out.mov");
        std::filesystem::remove(output);
        WriteText(output, "an older render");
        if (c.readOnly) chmod(output.c_str(), 0444);
        std::vector<std::string> arguments = {input, "--frames", "2", "--size", kSize, "-o", output};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const ToolResult run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode != 0) {
            EXPECT_THAT(run.err, HasSubstr(c.message));
            EXPECT_EQ(ReadBytes(output), "an older render");
        } else {
            EXPECT_EQ(ReadClip(output).frames.size(), 2u);
        }
        EXPECT_THAT(FilesIn(Path("")), UnorderedElementsAre("clip.mov", "out.mov")) << "no temporary file is left";
    }
}

TEST_F(RenderToolOutputs, APngSequenceReplacesItsOlderFramesOnlyWithOverwriteAndLeavesNoneBehind)
{
    const std::string input = MakeInput("clip.mov");
    ASSERT_EQ(RunTool({input, "-o", Path("frames/f_%04d.png")}).exitCode, 0);
    ASSERT_EQ(FilesIn(Path("frames")).size(), 4u);
    // Files that are not frames of the pattern are none of its business.
    for (const char* other : {"f_1.png", "f_00002.png", "notes.txt"}) WriteText(Path("frames/") + other, "keep");

    ToolResult run = RunTool({input, "--frames", "2", "-o", Path("frames/f_%04d.png")});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("give -y to replace them"));
    EXPECT_EQ(FilesIn(Path("frames")).size(), 7u);

    run = RunTool({input, "--frames", "2", "-y", "-o", Path("frames/f_%04d.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(FilesIn(Path("frames")),
                UnorderedElementsAre("f_0001.png", "f_0002.png", "f_1.png", "f_00002.png", "notes.txt"));
}

// [SECTION] A full disk

// A tmpfs of 256 KiB filled so that `freeBytes` remain. Skips when it cannot be mounted
// (mounting needs root).
// -compression_level trades time for size as zlib's level does, never the pixels: the
// default is zlib's (ffmpeg's), 0 stores, 9 is the smallest.
TEST_F(RenderToolOutputs, CompressionLevelChangesTheSizeOfPngFramesNotTheirPixels)
{
    tooltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=0.1", "-c:v", "libx264",
                         Path("clip.mp4")});
    std::map<std::string, size_t> sizes;
    std::vector<Rgba> pixels;
    for (const std::string level : {"0", "", "9"}) {
        SCOPED_TRACE("level " + level);
        std::vector<std::string> arguments = {Path("clip.mp4"), "--frames", "2", "-o", Path(level + "f/f_%04d.png")};
        if (!level.empty()) arguments.insert(arguments.end(), {"-compression_level", level});
        const ToolResult run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        sizes[level] = std::filesystem::file_size(Path(level + "f/f_0002.png"));
        pixels.push_back(ReadClip(Path(level + "f/f_0002.png")).frames.at(0).rgba);
    }
    EXPECT_GT(sizes["0"], static_cast<size_t>(kWidth * kHeight * 4)) << "level 0 stores the pixels";
    EXPECT_LT(sizes[""], sizes["0"] / 2);
    EXPECT_LE(sizes["9"], sizes[""]);
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_EQ(pixels[0], pixels[2]);
}

class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : mFolder(folder)
    {
        std::filesystem::create_directory(folder);
        mMounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk()
    {
        if (mMounted) umount(mFolder.c_str());
    }
    bool mounted() const { return mMounted; }
    void Fill(size_t freeBytes) const
    {
        const auto space = std::filesystem::space(mFolder);
        std::ofstream(mFolder + "/filler", std::ios::binary)
            << std::string(static_cast<size_t>(space.available) - freeBytes, 'x');
    }

private:
    std::string mFolder;
    bool mMounted = false;
};

TEST_F(RenderToolOutputs, AFullDiskLeavesNoOutputAndTheOlderOneUntouchedAndSaysWhy)
{
    // The built-in clip's sheet of twelve frames is several times the size of its video.
    const auto render = [&](const std::string& video, const std::string& sheet) {
        return RunTool({"--frames", "12", "--size", kSize, "-y", "-o", video, "--sheet", sheet});
    };
    // The sizes of this render's video and sheet, written where there is room.
    ASSERT_EQ(render(Path("roomy.mp4"), Path("roomy.png")).exitCode, 0);
    const size_t video = std::filesystem::file_size(Path("roomy.mp4"));
    const size_t sheet = std::filesystem::file_size(Path("roomy.png"));
    ASSERT_GT(sheet, video + 8192) << "the case below needs a sheet larger than the video";

    struct DiskCase {
        const char* name;
        size_t freeBytes;
        const char* failed; // the output named in the message
    };
    const size_t page = 4096;
    const DiskCase cases[] = {
        {"room for the video, not the sheet", (video / page + 2) * page, "x.png"},
        {"no room at all", 0, "x.mp4"},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(Path("disk"));
        if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (it needs root)";
        WriteText(Path("disk/x.mp4"), "an older render");
        disk.Fill(c.freeBytes);
        const ToolResult run = render(Path("disk/x.mp4"), Path("disk/x.png"));
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr(std::string(c.failed) + "\": No space left on device"));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_THAT(FilesIn(Path("disk")), UnorderedElementsAre("x.mp4", "filler"));
        EXPECT_EQ(ReadBytes(Path("disk/x.mp4")), "an older render");
    }
}

TEST_F(RenderToolOutputs, AnInterruptedRenderKeepsTheOlderOutput)
{
    WriteText(Path("out.mp4"), "an older render");
    tooltest::ToolProcess tool({"--frames", "100000", "--size", kSize, "-y", "-o", Path("out.mp4")});
    // Wait until the render writes its temporary file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FilesIn(Path("")).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(FilesIn(Path("")).size(), 2u) << "the render did not start";
    tool.Signal(SIGTERM);
    const ToolResult run = tool.Wait();
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_THAT(FilesIn(Path("")), UnorderedElementsAre("out.mp4"));
    EXPECT_EQ(ReadBytes(Path("out.mp4")), "an older render");
}

// [SECTION] Other containers and pipes

TEST_F(RenderToolOutputs, AVideoGoesToStandardOutputInTheContainerOfFormat)
{
    const std::string input = MakeInput("clip.mov");
    const ToolResult run = RunTool({input, "--frames", "3", "-o", "-", "-f", "mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("Rendered 3 frames")) << "the summary keeps out of the video";
    {
        std::ofstream(Path("piped.mp4"), std::ios::binary) << run.out;
    }
    const DecodedClip clip = ReadClip(Path("piped.mp4"));
    EXPECT_EQ(clip.codec, "h264");
    EXPECT_EQ(clip.frames.size(), 3u);

    const ToolResult unnamed = RunTool({input, "-o", "-"});
    EXPECT_EQ(unnamed.exitCode, 2);
    EXPECT_THAT(unnamed.err, HasSubstr("needs --format mp4, mov or webm"));
}

TEST_F(RenderToolOutputs, AWebmIsVp9WithTheAlphaOfTheInput)
{
    const std::string input = MakeInput("clip.mov");
    const ToolResult run = RunTool({input, "--frames", "2", "-o", Path("clip.webm")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("video libvpx-vp9 yuva420p"));
    const DecodedClip clip = ReadClip(Path("clip.webm"));
    EXPECT_EQ(clip.codec, "vp9");
    ASSERT_EQ(clip.frames.size(), 2u);
    const Rgba& frame = clip.frames.back().rgba;
    const auto alphaAt = [&](int x, int y) { return frame[(static_cast<size_t>(y) * kWidth + x) * 4 + 3]; };
    EXPECT_GT(alphaAt(30, 20), 200) << "the opaque quarter, upper left";
    EXPECT_LT(alphaAt(130, 70), 30) << "transparent elsewhere";
}

// [SECTION] Outputs that overlap, fail late, have long names or are links

TEST_F(RenderToolOutputs, AnOutputThatIsAFrameOfTheSequenceIsRefusedBeforeRendering)
{
    const std::string input = MakeInput("clip.mov");
    std::filesystem::create_directory(Path("sub"));
    const std::vector<std::vector<std::string>> cases = {
        {"-o", Path("t_%04d.png"), "--sheet", Path("t_0003.png")},
        {"-o", Path("sub/../t_%d.png"), "--sheet", Path("t_12.png")},
        {"--sheet", Path("sub/t_0001.png"), "-o", Path("sub/t_%04d.png")},
    };
    for (const std::vector<std::string>& outputs : cases) {
        SCOPED_TRACE(outputs[1] + " " + outputs[3]);
        std::vector<std::string> arguments = {input, "--frames", "4", "--size", kSize};
        arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        const ToolResult run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_THAT(run.err, HasSubstr("is a frame of the output"));
        EXPECT_THAT(FilesIn(Path("")), UnorderedElementsAre("clip.mov", "sub"));
        EXPECT_THAT(FilesIn(Path("sub")), IsEmpty());
    }
}

TEST_F(RenderToolOutputs, WhenAFinalNameCannotBeTakenNoOutputIsLeftAndOlderOnesStay)
{
    // The render reads a stream from a pipe the test holds open; meanwhile a folder takes
    // one output's final name, so its rename fails after the render succeeded.
    // One frame a second: the reader has found its streams well before the end of the data.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=1", "-frames:v", "8", "-c:v", "ffv1", Path("clip.nut")});
    const std::string clip = ReadBytes(Path("clip.nut"));
    struct LateCase {
        const char* name;
        std::vector<std::string> outputs;
        const char* older;   // an older output, replaced by -y, that must stay as it was
        const char* blocked; // made a folder while the render runs
    };
    const LateCase cases[] = {
        {"the sheet", {"-o", "out.mp4", "--sheet", "sheet.png"}, "out.mp4", "sheet.png"},
        {"the video after the sheet", {"-o", "out.mp4", "--sheet", "sheet.png"}, "sheet.png", "out.mp4"},
        {"a frame of a sequence", {"-o", "f_%04d.png", "--sheet", "sheet.png"}, "sheet.png", "f_0004.png"},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Path(std::string("case_") + c.blocked);
        std::filesystem::create_directory(folder);
        WriteText(folder + "/" + c.older, "an older render");
        ASSERT_EQ(mkfifo((folder + "/in").c_str(), 0600), 0);
        const int pipe = open((folder + "/in").c_str(), O_RDWR | O_CLOEXEC); // no wait for the reader
        ASSERT_GE(pipe, 0);
        std::vector<std::string> arguments = {"-", "--size", kSize, "-y"};
        for (const std::string& output : c.outputs) arguments.push_back(output[0] == '-' ? output : folder + "/" + output);
        tooltest::ToolProcess tool(arguments, {}, "", folder + "/in");
        ASSERT_EQ(write(pipe, clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto partials = [&] {
            int n = 0;
            for (const std::string& name : FilesIn(folder)) n += name.find(".partial") != std::string::npos;
            return n;
        };
        while (partials() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(partials(), 2) << "the render did not start";
        std::filesystem::create_directories(folder + "/" + c.blocked + "/taken");
        close(pipe); // the end of the stream: the render finishes
        const ToolResult run = tool.Wait();
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr(std::string("cannot move the finished output to \"") + folder + "/" + c.blocked));
        EXPECT_THAT(FilesIn(folder), UnorderedElementsAre("in", c.older, c.blocked)) << "nothing else, nothing half-made";
        EXPECT_EQ(ReadBytes(folder + "/" + c.older), "an older render");
    }
}

// Without -y a file made under an output's name while the render runs is never replaced:
// the render ends with the refusal it would have met at the start, exit 1, and keeps what
// it rendered under names the message gives. With -y the file is replaced.
TEST_F(RenderToolOutputs, AFileMadeUnderAnOutputsNameDuringTheRenderIsNotReplacedWithoutOverwrite)
{
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=1", "-frames:v", "8", "-c:v", "ffv1", Path("clip.nut")});
    const std::string clip = ReadBytes(Path("clip.nut"));
    std::vector<std::string> keptFrames;
    for (int i = 1; i <= 8; ++i) keptFrames.push_back("f_000" + std::to_string(i) + "-kept.png");
    struct TakenCase {
        const char* name;
        std::vector<std::string> arguments;
        const char* taken; // made while the render runs
        std::vector<std::string> kept; // where the render is afterwards
        int exitCode;
    };
    const TakenCase cases[] = {
        {"a video", {"-o", "out.mp4"}, "out.mp4", {"out-kept.mp4"}, 1},
        {"the sheet", {"-o", "out.mp4", "--sheet", "sheet.png"}, "sheet.png", {"out-kept.mp4", "sheet-kept.png"}, 1},
        {"the video after the sheet", {"-o", "out.mp4", "--sheet", "s.png"}, "out.mp4", {"out-kept.mp4", "s-kept.png"}, 1},
        {"a frame of a sequence", {"-o", "f_%04d.png"}, "f_0004.png", keptFrames, 1},
        {"a video with -y", {"-y", "-o", "out.mp4"}, "out.mp4", {}, 0},
    };
    for (const TakenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Path(std::string("case_") + std::to_string(&c - cases));
        std::filesystem::create_directory(folder);
        ASSERT_EQ(mkfifo((folder + "/in").c_str(), 0600), 0);
        const int pipe = open((folder + "/in").c_str(), O_RDWR | O_CLOEXEC); // no wait for the reader
        ASSERT_GE(pipe, 0);
        std::vector<std::string> arguments = {"-", "--size", kSize};
        for (const std::string& a : c.arguments) arguments.push_back(a[0] == '-' ? a : folder + "/" + a);
        tooltest::ToolProcess tool(arguments, {}, "", folder + "/in");
        ASSERT_EQ(write(pipe, clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto started = [&] {
            for (const std::string& name : FilesIn(folder))
                if (name.find(".partial") != std::string::npos) return true;
            return false;
        };
        while (!started() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(started()) << "the render did not start";
        WriteText(folder + "/" + c.taken, "the user's file");
        close(pipe); // the end of the stream: the render finishes
        const ToolResult run = tool.Wait();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        std::vector<std::string> expected = c.kept;
        expected.insert(expected.end(), {"in", c.taken});
        EXPECT_THAT(FilesIn(folder), ::testing::UnorderedElementsAreArray(expected)) << "nothing else, nothing half-made";
        if (c.exitCode == 0) {
            EXPECT_EQ(ReadClip(folder + "/" + c.taken).frames.size(), 8u);
            continue;
        }
        EXPECT_EQ(ReadBytes(folder + "/" + c.taken), "the user's file");
        EXPECT_THAT(run.err, HasSubstr("the output \"" + folder + "/" + c.taken +
                                       "\" exists (it was made while the render ran); give -y to replace it"));
        EXPECT_THAT(run.err, HasSubstr("the finished render was kept as \"" + folder + "/" +
                                       (c.kept.size() == 8 ? std::string("f_%04d-kept.png") : c.kept[0]) + "\""));
        EXPECT_EQ(ReadClip(folder + "/" + c.kept[0]).frames.size(), c.kept.size() == 8 ? 1u : 8u);
    }
}

// A run killed outright leaves its hidden temporary files; a later run writing into the
// folder removes those of its own naming scheme whose process is gone (or whose process
// id a newer process has), says so, and leaves every other file alone.
TEST_F(RenderToolOutputs, UnfinishedFilesOfKilledRunsAreRemovedByTheNextRunInTheFolder)
{
    pid_t gone = fork(); // a process id that no process has once it is waited for
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    struct StaleCase {
        std::string name;
        bool removed;
        bool old; // last written long before any process started
    };
    const StaleCase cases[] = {
        {".clip.mp4." + dead + "-1.partial", true, false},
        {".f_0001.png." + dead + "-12.partial", true, false},
        {".clip.mp4.1-3.partial", true, true},             // pid 1 started after the file: a reused id
        {".clip.mp4." + alive + "-1.partial", false, false}, // a live writer's
        {".clip.mp4.1-4.partial", false, false},           // written after pid 1 started
        {".clip.mp4." + dead + "-1.older", false, false},  // another file's second name, never removed
        {"clip.mp4." + dead + "-1.partial", false, false}, // not hidden: not of the scheme
        {".notes.partial", false, false},
        {".clip.mp4." + dead + ".partial", false, false},
    };
    std::filesystem::create_directory(Path("out"));
    for (const StaleCase& c : cases) {
        WriteText(Path("out/" + c.name), "left behind");
        if (!c.old) continue;
        const timespec times[2] = {{86400, 0}, {86400, 0}}; // a day after the epoch
        ASSERT_EQ(utimensat(AT_FDCWD, Path("out/" + c.name).c_str(), times, 0), 0);
    }
    const ToolResult run = RunTool({"--frames", "2", "--size", kSize, "-o", Path("out/new.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("vivor_render: removed 3 unfinished files that a killed run left in \"" +
                                   Path("out") + "\""));
    std::vector<std::string> left = {"new.mp4"};
    for (const StaleCase& c : cases)
        if (!c.removed) left.push_back(c.name);
    EXPECT_THAT(FilesIn(Path("out")), ::testing::UnorderedElementsAreArray(left));
    const ToolResult again = RunTool({"--frames", "1", "--size", kSize, "-o", Path("out/newer.mp4")});
    EXPECT_EQ(again.err, "") << "nothing more to remove, nothing said";
}

TEST_F(RenderToolOutputs, LongLegalNamesAreWritten)
{
    // A name may have 255 bytes; the temporary names beside it must not have more.
    const std::string input = MakeInput("clip.mov");
    const std::string video = std::string(251, 'v') + ".mp4";
    const std::string sheet = std::string(241, 's') + ".png";
    const std::string frames = std::string(243, 'f') + "_%04d.png"; // frames of 251 bytes
    const ToolResult run = RunTool({input, "--size", kSize, "-o", Path(video), "--sheet", Path(sheet)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const ToolResult sequence = RunTool({input, "--size", kSize, "-o", Path("seq/" + frames)});
    EXPECT_EQ(sequence.exitCode, 0) << sequence.err;
    EXPECT_THAT(FilesIn(Path("")), UnorderedElementsAre("clip.mov", video, sheet, "seq"));
    EXPECT_EQ(ReadClip(Path(video)).frames.size(), 4u);
    EXPECT_EQ(FilesIn(Path("seq")).size(), 4u);
}

TEST_F(RenderToolOutputs, ALinkIsWrittenThroughAndOneToNoFileCountsAsAFile)
{
    // As ffmpeg does: -y onto a symbolic link replaces the file it names and keeps the
    // link; a link to no file is an output that exists.
    const std::string input = MakeInput("clip.mov");
    WriteText(Path("target.mp4"), "an older render");
    std::filesystem::create_symlink("target.mp4", Path("link.mp4"));
    std::filesystem::create_symlink("nowhere.mp4", Path("dangling.mp4"));
    const std::vector<std::string> render = {input, "--frames", "2", "--size", kSize, "-o"};
    const auto run = [&](const std::string& output, bool overwrite) {
        std::vector<std::string> arguments = render;
        arguments.push_back(Path(output));
        if (overwrite) arguments.push_back("-y");
        return RunTool(arguments);
    };

    ToolResult refused = run("dangling.mp4", false);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("exists (a link to no file); give -y"));
    EXPECT_FALSE(std::filesystem::exists(Path("nowhere.mp4")));

    for (const char* link : {"link.mp4", "dangling.mp4"}) {
        SCOPED_TRACE(link);
        const ToolResult written = run(link, true);
        EXPECT_EQ(written.exitCode, 0) << written.err;
        EXPECT_TRUE(std::filesystem::is_symlink(Path(link))) << "the link stays";
        EXPECT_EQ(ReadClip(Path(link)).frames.size(), 2u);
    }
    EXPECT_EQ(ReadClip(Path("target.mp4")).frames.size(), 2u);
    EXPECT_EQ(ReadClip(Path("nowhere.mp4")).frames.size(), 2u);
    EXPECT_THAT(FilesIn(Path("")), UnorderedElementsAre("clip.mov", "target.mp4", "link.mp4", "dangling.mp4",
                                                        "nowhere.mp4"));
}

TEST_F(RenderToolOutputs, AReaderThatStopsEarlyIsSaidInOneLine)
{
    // `| head -c 100`: the pipe closes while the video is written.
    const ToolResult run = tooltest::RunProgram(
        "/bin/bash", {"-c", "\"$0\" --frames 30 --size 160x90 -o - -f mp4 | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}",
                      VIVOR_RENDER_PATH});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "vivor_render: standard output was closed before the video was complete (the program reading "
                       "it stopped)\n");
}
