// vivor_render end to end: the real program run as a user runs it, on the built-in clip
// and on clips made here with FFmpeg, at small sizes; outputs are decoded and checked.
#include "ToolTest.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the built command-line programs as separate processes and judges them by exit code, printed
// text, the files they leave and the decoded pixels. A typical test writes its input with
// WriteClip under Path(), passes arguments to RunTool, then reads the output back with ReadClip as
// frames of RGBA bytes. The small helpers reduce a frame to a mean or a maximum, so checks hold
// within a tolerance instead of depending on exact renders. The exit code is normally asserted
// before an output is opened, and the frame count before a frame is indexed, because the later
// steps rely on both. Two tables of cases drive the alpha and the error tests; the other tests
// stand alone.
class RenderTool : public tooltest::FolderTest { };

// Mean of one channel (0 r, 1 g, 2 b, 3 a) over the pixels of a region.
double Mean(const Rgba& rgba, int width, int channel, int x0, int y0, int x1, int y1)
{
    // The region is half open: x1 and y1 are the first column and row left out. It must hold at
    // least one pixel, since the sum is divided by its area, and must lie inside a picture whose
    // rows are `width` pixels long.
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += rgba[(static_cast<size_t>(y) * width + x) * 4 + channel];
    return sum / ((x1 - x0) * (y1 - y0));
}

double MeanOfFrame(const Rgba& rgba, int channel) { return Mean(rgba, kWidth, channel, 0, 0, kWidth, kHeight); }

// A maximum, where Mean would hide a single stray pixel: one opaque pixel in a region meant to be
// transparent is enough to fail a check. Rows are taken as kWidth pixels long, so it suits only
// pictures of that width. An empty region gives 0.
int MaxAlpha(const Rgba& rgba, int x0, int y0, int x1, int y1)
{
    int most = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) most = std::max<int>(most, rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + 3]);
    return most;
}

// Frame i must start at i / fps seconds, counted from 0: at 30 fps frame 5 belongs at 0.1667. The
// tolerance of 1 ms is far below the 33 ms between frames, so a dropped or repeated time shows. A
// clip without frames passes with nothing compared, so the count needs a check of its own.
void ExpectFrameTimes(const DecodedClip& clip, double fps)
{
    for (size_t i = 0; i < clip.frames.size(); ++i)
        EXPECT_NEAR(clip.frames[i].seconds, i / fps, 0.001) << "frame " << i;
}

} // namespace

// [SECTION] The built-in clip

TEST_F(RenderTool, BuiltInClipRendersAnMp4AndAContactSheetWithNoEmptyCell)
{
    // No input is named, which selects the built-in clip, and no rate is given, so the 30 fps
    // checked below is the default.
    const ToolResult run = RunTool(
        {"--frames", "6", "--size", kSize, "-o", Path("out/clip.mp4"), "--sheet", Path("out/sheet.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_THAT(run.out, HasSubstr("Rendered 6 frames of 160x90"));
    // The whole listing of the folder is compared, so a temporary file left beside the two outputs
    // fails the test as well.
    EXPECT_THAT(FilesIn(Path("out")), UnorderedElementsAre("clip.mp4", "sheet.png"));

    const DecodedClip clip = ReadClip(Path("out/clip.mp4"));
    EXPECT_EQ(clip.codec, "h264");
    EXPECT_EQ(clip.width, kWidth);
    EXPECT_EQ(clip.height, kHeight);
    EXPECT_DOUBLE_EQ(clip.frameRate, 30.0);
    ASSERT_EQ(clip.frames.size(), 6u);
    ExpectFrameTimes(clip, 30.0);
    // The HUD's default tint is green-cyan, over a checkerboard of dark greys.
    EXPECT_GT(MeanOfFrame(clip.frames[5].rgba, 1), MeanOfFrame(clip.frames[5].rgba, 0) + 5.0);

    // Six frames fill three columns and two rows of 160 x 90 cells with 4-pixel gaps.
    const DecodedClip sheet = ReadClip(Path("out/sheet.png"));
    // 3 * 164 + 4 = 496 wide and 2 * 94 + 4 = 192 high. These are asserted, not just expected,
    // because the loop below computes pixel positions from them and would read outside a smaller
    // sheet.
    ASSERT_EQ(sheet.width, 3 * (kWidth + 4) + 4);
    ASSERT_EQ(sheet.height, 2 * (kHeight + 4) + 4);
    for (int cell = 0; cell < 6; ++cell) {
        // Cells run left to right, then down. Cell 4 is in column 1 of row 1, so its corner is at
        // x = 4 + 164 = 168 and y = 4 + 94 = 98.
        const int x0 = 4 + cell % 3 * (kWidth + 4), y0 = 4 + cell / 3 * (kHeight + 4);
        // The top 20 rows of the cell are left out of the mean, so something drawn only there
        // cannot make an otherwise empty cell count as filled.
        EXPECT_GT(Mean(sheet.frames[0].rgba, sheet.width, 1, x0, y0 + 20, x0 + kWidth, y0 + kHeight), 20.0)
            << "cell " << cell << " is empty";
    }
}

// [SECTION] Clips with alpha

struct AlphaCase {
    // File name inside the test's folder; the clip is written to it and then given to the tool as
    // its input.
    const char* input;
    const char* encoder;
    const char* pixelFormat;
    // Settings for the input's encoder, each as "key=value"; they do not reach the tool under
    // test.
    std::vector<std::string> encoderOptions;
    // The value for --codec. It names the codec asked for, while the next field is the pixel
    // format that must be found when the output is decoded, which shows that an alpha channel is
    // really stored.
    const char* outputCodec;
    const char* outputPixelFormat;
    int transparentTolerance; // lossy alpha planes leave a little
};

// TEST_P needs a fixture with a parameter interface. Keeping it in a derived class leaves
// RenderTool usable for the plain TEST_F tests.
class RenderToolAlpha : public RenderTool, public ::testing::WithParamInterface<AlphaCase> { };

// Two transparent frames, then two with an opaque top-left quarter: the upper left
// stays where it is, so a picture turned upside down or mirrored shows.
std::vector<Rgba> QuarterClip()
{
    const Rgba clear = MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 0}; });
    const Rgba quarter = MakePicture(kWidth, kHeight, [](int x, int y) {
        // With a 160 x 90 picture the quarter covers x 0 to 79 and y 0 to 44. It touches only the
        // upper left corner, so a flip in either direction moves it into a region the test expects
        // to be transparent.
        const bool inside = x < kWidth / 2 && y < kHeight / 2;
        return inside ? std::array<uint8_t, 4>{220, 180, 140, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
    });
    // The order matters to the tests that use this clip: they take frames 0 and 1 as fully
    // transparent and the fourth frame as the one with the quarter.
    return {clear, clear, quarter, quarter};
}

// Checks both directions of alpha: nothing may appear where the input is transparent, and the
// opaque quarter must stay opaque and in its place. The same steps serve a lossless and a lossy
// chain, with only the tolerance differing.
TEST_P(RenderToolAlpha, KeepsTheAlphaOfTheInputThroughToTheMov)
{
    const AlphaCase& c = GetParam();
    WriteClip(Path(c.input), c.encoder, c.pixelFormat, kWidth, kHeight, 30, QuarterClip(), c.encoderOptions);
    const ToolResult run = RunTool(
        {Path(c.input), "--set", "Glitch=0", "--codec", c.outputCodec, "-o", Path("out/keyed.mov")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const DecodedClip clip = ReadClip(Path("out/keyed.mov"));
    // Both expected formats, rgba and yuva444p12le, have an alpha channel. A fallback to a format
    // without one fails here, before the pixels are looked at.
    EXPECT_EQ(clip.pixelFormat, c.outputPixelFormat);
    ASSERT_EQ(clip.frames.size(), 4u);
    for (int i : {0, 1})
        EXPECT_LE(MaxAlpha(clip.frames[i].rgba, 0, 0, kWidth, kHeight), c.transparentTolerance)
            << "transparent input frame " << i;
    const Rgba& keyed = clip.frames[3].rgba;
    // Lossy coding smears a sharp edge over nearby pixels. With a margin of 8 the opaque check
    // covers x 8 to 71 and y 8 to 36, and the transparent checks begin at x = 88 and y = 53.
    const int m = 8; // away from the quarter's edge
    EXPECT_GT(Mean(keyed, kWidth, 3, m, m, kWidth / 2 - m, kHeight / 2 - m), 200.0) << "the opaque quarter";
    // This region takes the full height on the right and the next one the full width at the
    // bottom, so together they cover everything but the quarter and the margin around it.
    EXPECT_LE(MaxAlpha(keyed, kWidth / 2 + m, 0, kWidth, kHeight), c.transparentTolerance) << "right half";
    EXPECT_LE(MaxAlpha(keyed, 0, kHeight / 2 + m, kWidth, kHeight), c.transparentTolerance) << "bottom half";
}

// The first case is lossless from end to end (QuickTime Animation in, PNG in a .mov out), so its
// tolerance is 0. The second goes through VP9 with a separate alpha plane and then ProRes, and may
// leave up to 4 of 255. Its "b=0" beside "crf=10" selects constant quality, and the other two
// options trade compression for speed. No name function is given, so the tests are numbered /0 and
// /1.
INSTANTIATE_TEST_SUITE_P(Clips, RenderToolAlpha,
                         ::testing::Values(AlphaCase{"in.mov", "qtrle", "argb", {}, "png", "rgba", 0},
                                           AlphaCase{"in.webm",
                                                     "libvpx-vp9",
                                                     "yuva420p",
                                                     {"deadline=realtime", "cpu-used=8", "crf=10", "b=0"},
                                                     "prores",
                                                     "yuva444p12le",
                                                     4}));

TEST_F(RenderTool, HalfTransparentColourComesBackUnchangedAtMixZero)
{
    // Premultiplied on the way in, as hosts hand pictures over, and straight again in the .mov.
    const Rgba grey = MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{200, 150, 100, 128}; });
    // The values are straight, not premultiplied, and alpha 128 is chosen because a missing or
    // doubled conversion then halves or doubles the colour: 200 would come back near 100 or
    // clipped at 255, well outside the tolerance.
    WriteClip(Path("half.mov"), "qtrle", "argb", kWidth, kHeight, 30, {grey, grey});
    const ToolResult run = RunTool({Path("half.mov"), "--set", "Mix=0", "--set", "Glitch=0", "-o", Path("out.mov")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip clip = ReadClip(Path("out.mov"));
    ASSERT_EQ(clip.frames.size(), 2u);
    // Points into the decoded clip, which must outlive it. For 160 x 90 the centre is pixel 45 *
    // 160 + 80 = 7280, four bytes each.
    const uint8_t* centre = &clip.frames[1].rgba[(static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4];
    // Colour gets a wider tolerance than alpha because rounding grows on the way back. In 8 bits
    // 200 * 128 / 255 rounds to 100, and 100 * 255 / 128 gives 199; at this alpha one
    // premultiplied step is worth about two straight ones.
    EXPECT_NEAR(centre[3], 128, 2);
    EXPECT_NEAR(centre[0], 200, 4);
    EXPECT_NEAR(centre[1], 150, 4);
    EXPECT_NEAR(centre[2], 100, 4);
}

// [SECTION] Parameters

// The last of two frames of the built-in clip, lossless, with `settings` added; replaces
// `path`.
Rgba RenderLastFrame(const std::string& path, const std::vector<std::string>& settings)
{
    std::vector<std::string> arguments = {"--frames", "2", "--size", kSize, "-y", "-o", path}; // paths are reused
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    const ToolResult run = RunTool(arguments);
    // EXPECT and not ASSERT, since ASSERT returns from the function without a value and compiles
    // only where the return type is void. After a failure the function goes on, and a clip without
    // frames yields an empty picture for the caller to detect.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip clip = ReadClip(path);
    return clip.frames.empty() ? Rgba() : clip.frames.back().rgba;
}

// Average absolute difference per byte, alpha included: {10, 0, 0, 0} against four zeros gives
// 2.5. Only the bytes both pictures have are compared, but the sum is divided by the size of `a`,
// and an empty `a` gives 0. A caller that expects a difference should therefore pass the picture
// that may be missing first.
double MeanDifference(const Rgba& a, const Rgba& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
    return a.empty() ? 0.0 : sum / a.size();
}

TEST_F(RenderTool, ParametersByNameDisplayNameAndLabelReachTheModule)
{
    // The reference for every comparison below. It is asserted to hold pixels, since an empty one
    // would make each difference 0 and blame the settings.
    const Rgba defaults = RenderLastFrame(Path("default.mov"), {});
    ASSERT_FALSE(defaults.empty());
    EXPECT_GT(MeanOfFrame(defaults, 1), MeanOfFrame(defaults, 0)) << "the default tint is green-cyan";

    const Rgba red = RenderLastFrame(Path("red.mov"), {"--set", "Hue=0"});
    EXPECT_GT(MeanOfFrame(red, 0), MeanOfFrame(red, 1)) << "Hue 0 is red";

    // Each setting takes another route through the lookup: a display name with a space, a display
    // name in lower case with an option's label as its value, and a plain name with a number.
    for (const char* setting : {"Studio 3D=1", "render scale=50%", "Mix=0"}) {
        const Rgba changed = RenderLastFrame(Path("changed.mov"), {"--set", setting});
        // The threshold of 0.2 of 255 can be this low because the outputs are lossless, so coding
        // noise adds nothing. A render that gave no picture counts as 0 and fails too.
        EXPECT_GT(MeanDifference(changed, defaults), 0.2) << setting;
    }
}

// The ends of the ramp must fall on the first and the last frame. On the colour wheel 0 is red and
// 0.66 is about 238 degrees, close to blue, so comparing the red and blue channels tells the two
// ends apart. The frame between is not checked.
TEST_F(RenderTool, RampMovesARangeParameterOverTheClip)
{
    const ToolResult run = RunTool({"--frames", "3", "--size", kSize, "--ramp", "Hue=0:0.66", "-o", Path("ramp.mov")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip clip = ReadClip(Path("ramp.mov"));
    ASSERT_EQ(clip.frames.size(), 3u);
    const Rgba& first = clip.frames.front().rgba;
    const Rgba& last = clip.frames.back().rgba;
    EXPECT_GT(MeanOfFrame(first, 0), MeanOfFrame(first, 2)) << "starts red";
    EXPECT_GT(MeanOfFrame(last, 2), MeanOfFrame(last, 0)) << "ends blue";
}

TEST_F(RenderTool, ListParamsPrintsTheTableTheHostSees)
{
    const ToolResult run = RunTool({"--list-params"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream text(run.out);
    // getline drops the line ends and yields no extra empty line after the last one, so the count
    // below is exactly the number of printed lines.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 23u) << run.out; // a heading and 22 parameters
    EXPECT_THAT(lines[6], ::testing::MatchesRegex(" *5 +Volume_3D +Volume 3D +range +0 +0 \\.\\. 1"));
    EXPECT_THAT(lines[11], ::testing::MatchesRegex(" *10 +Motion_Decay +Motion Decay +range +0.92 +0 \\.\\. 0.99"));
    EXPECT_THAT(lines[20],
                ::testing::MatchesRegex(" *19 +Mask_Source +Mask Source +option +\"Alpha \\(VexaAlpha\\)\" +"
                                        "\"Alpha \\(VexaAlpha\\)\" \"Luma Key\" \"Person \\(auto\\)\""));
    // For an option the default is printed as its quoted label, followed by all its labels in
    // order, where a range shows its two limits.
    EXPECT_THAT(lines[22],
                ::testing::MatchesRegex(" *21 +Render_Scale +Render Scale +option +\"Auto\" +"
                                        "\"Auto\" \"Full\" \"75%\" \"50%\""));
}

// [SECTION] Other inputs and outputs

TEST_F(RenderTool, AStillIsHeldForTheFramesAsked)
{
    // The still is twice the output's width and height, so this also goes through scaling. Its
    // right half is transparent, although an .mp4 output has no alpha channel.
    const Rgba picture = MakePicture(320, 180, [](int x, int) {
        return std::array<uint8_t, 4>{200, 200, 200, static_cast<uint8_t>(x < 160 ? 255 : 0)};
    });
    WriteClip(Path("still.png"), "png", "rgba", 320, 180, 30, {picture});
    // A single picture has no length of its own, so the length comes from --frames. No --fps is
    // given, and the times are checked against 30 fps.
    const ToolResult run = RunTool({Path("still.png"), "--frames", "3", "--size", kSize, "-o", Path("still.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip clip = ReadClip(Path("still.mp4"));
    EXPECT_EQ(clip.width, kWidth);
    ASSERT_EQ(clip.frames.size(), 3u);
    ExpectFrameTimes(clip, 30.0);
}

TEST_F(RenderTool, AnImageSequenceInBecomesAPngSequenceOut)
{
    std::filesystem::create_directory(Path("seq"));
    WriteClip(Path("seq/in_%03d.png"), "png", "rgba", kWidth, kHeight, 30, QuarterClip());
    // The folder "out" is not made here, so the tool has to make it. Output numbers start at 1
    // when nothing else is asked; another test below covers a start given by hand.
    const ToolResult run = RunTool({Path("seq/in_%03d.png"), "-o", Path("out/frame_%04d.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(FilesIn(Path("out")),
                UnorderedElementsAre("frame_0001.png", "frame_0002.png", "frame_0003.png", "frame_0004.png"));
    const DecodedClip last = ReadClip(Path("out/frame_0004.png"));
    ASSERT_EQ(last.frames.size(), 1u);
    // The quarter ends at x = 80 and y = 45; 72, 37 and 88 keep 8 pixels away from those edges.
    // PNG is lossless, so the transparent side must be exactly 0.
    EXPECT_GT(Mean(last.frames[0].rgba, kWidth, 3, 8, 8, 72, 37), 200.0) << "the opaque quarter, upper left";
    EXPECT_EQ(MaxAlpha(last.frames[0].rgba, 88, 0, kWidth, kHeight), 0);
}

// [SECTION] Errors

struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    std::vector<std::string> arguments; // "@" stands for the test's folder
    // Extra environment for the tool, each entry as "NAME=value"; empty for cases that need none.
    std::vector<std::string> environment;
    // In this table 2 means that the command line or the contents of a look were refused, and 1
    // that a file, a folder, the module or the graphics context failed.
    int exitCode;
    // A part of the message that must appear somewhere in standard error, not the complete line.
    const char* message;
};

class RenderToolError : public RenderTool, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Inputs the cases name: a file that is no video, and a .mov whose codec is unknown.
    void MakeBadInputs()
    {
        // The stream is a temporary, destroyed at the end of the statement, so the bytes are on
        // disk before the tool starts. The same holds for the other files written this way.
        std::ofstream(Path("garbage.mp4")) << "not a video";
        std::ofstream(Path("file")) << "a file where a folder is expected";
        std::ofstream(Path("empty.mp4")).flush();
        std::ofstream(Path("twice.json")) << "{\n  \"Hue\": 0.5,\n  \"Hue\": 0.6\n}\n";
        // A recording cut off before its index (written last) was: its first kilobytes.
        tooltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=1", "-c:v", "libx264",
                             Path("whole.mp4")});
        // FFmpeg writes the moov box after the media data by default, so a cut at 4000 bytes loses
        // it. This relies on the whole file being larger: substr would return a shorter file
        // complete, and it would then open normally. The uncut file is kept as well, as the input
        // of the FpsOfAVideo case.
        std::ofstream(Path("cut-off.mp4"), std::ios::binary) << tooltest::ReadBytes(Path("whole.mp4")).substr(0, 4000);
        WriteClip(Path("unknown.mov"), "png", "rgba", kWidth, kHeight, 30, QuarterClip());
        std::fstream mov(Path("unknown.mov"), std::ios::in | std::ios::out | std::ios::binary);
        // The file is read in full first and then changed in place. The iterators work on the
        // stream's buffer and do not set its end-of-file state, so the seeks below still succeed.
        std::string bytes((std::istreambuf_iterator<char>(mov)), std::istreambuf_iterator<char>());
        // Every "png " tag is overwritten with an unknown one of the same length, so the sizes and
        // offsets stored in the .mov stay right and only the codec becomes unrecognisable.
        for (size_t at = bytes.find("png "); at != std::string::npos; at = bytes.find("png ", at)) {
            mov.seekp(static_cast<std::streamoff>(at));
            mov.write("zzzz", 4);
            // `bytes` itself is not changed, so without this step find would return the same
            // position for ever.
            at += 4;
        }
    }
};

TEST_P(RenderToolError, FailsWithItsCodeAndOneLineAndWritesNothing)
{
    const ErrorCase& c = GetParam();
    MakeBadInputs();
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
        // rfind with position 0 tests for a prefix: "@/out/x.mp4" becomes Path("out/x.mp4"), and
        // "@/." the folder itself. Arguments such as "--crf" pass unchanged, and an "@/" further
        // inside an argument is not replaced.
        if (argument.rfind("@/", 0) == 0) argument = Path(argument.substr(2));
        arguments.push_back(argument);
    }
    const ToolResult run = RunTool(arguments, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Together these pin the form of an error: the program's name first, the expected text within,
    // and exactly one line end, so neither library output nor usage text may be printed beside it.
    EXPECT_THAT(run.err, ::testing::StartsWith("vivor_render: "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Holds whether the tool never made the folder or made it and removed it again; any partial
    // output fails.
    EXPECT_THAT(FilesIn(Path("out")), IsEmpty());
}

// The long names sit around the limit of 255 bytes for one name: 252 letters and ".mp4" make 256,
// and 250 letters with "_0001.png" make 259, counted after the frame number is filled in.
// NoGlContext points the EGL vendor list at a file that does not exist, so no driver is found. The
// function at the end uses each case's name as the test's name, so one case can be run by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolError,
    ::testing::Values(
        ErrorCase{"MissingInput", {"@/missing.mp4", "-o", "@/out/x.mp4"}, {}, 1, "cannot open input"},
        ErrorCase{"UnreadableInput", {"@/garbage.mp4", "-o", "@/out/x.mp4"}, {}, 1, "not know it as a video"},
        ErrorCase{"EmptyInput", {"@/empty.mp4", "-o", "@/out/x.mp4"}, {}, 1, "the file is empty (0 bytes)"},
        ErrorCase{"Mp4WithoutIndex",
                  {"@/cut-off.mp4", "-o", "@/out/x.mp4"},
                  {},
                  1,
                  "it is an incomplete MP4 or MOV file: its index (moov) is missing"},
        ErrorCase{"UnsupportedCodec", {"@/unknown.mov", "-o", "@/out/x.mp4"}, {}, 1, "cannot decode"},
        ErrorCase{"UnwritableFolder", {"--frames", "1", "-o", "@/file/x.mp4"}, {}, 1, "cannot write to folder"},
        ErrorCase{"ModuleMissing", {"--module", "@/none.so", "-o", "@/out/x.mp4"}, {}, 1, "cannot load the module"},
        ErrorCase{"NoGlContext",
                  {"-o", "@/out/x.mp4"},
                  {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"},
                  1,
                  "no headless OpenGL"},
        ErrorCase{"UnknownOption", {"--colour", "red", "-o", "@/out/x.mp4"}, {}, 2, "unknown option \"--colour\""},
        ErrorCase{"OddSizeForH264", {"--size", "161x90", "-o", "@/out/x.mp4"}, {}, 2, "even width and height"},
        ErrorCase{"UnknownParameter",
                  {"--set", "Sparkle=1", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "unknown parameter \"Sparkle\"; the parameters are Hue, Boxes,"},
        ErrorCase{"UnknownLabel",
                  {"--set", "Material=Rock", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "Material has no option \"Rock\"; its options are \"None\", \"Auto\", \"Fragment\""},
        ErrorCase{"OutOfRange", {"--set", "Studio 3D=2", "-o", "@/out/x.mp4"}, {}, 2, "outside its range 0 .. 1"},
        ErrorCase{
            "GivenTwice", {"--set", "Hue=0.1", "--ramp", "hue=0:1", "-o", "@/out/x.mp4"}, {}, 2, "Hue is given twice"},
        ErrorCase{"MisspeltOption",
                  {"--frams", "3", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "unknown option \"--frams\" (did you mean \"--frames\"?)"},
        ErrorCase{"MisspeltParameter",
                  {"--set", "studio3d=1", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "unknown parameter \"studio3d\" (did you mean \"Studio 3D\"?)"},
        ErrorCase{"BadTime", {"--start", "1:xx", "-o", "@/out/x.mp4"}, {}, 2, "--start needs a time in seconds"},
        ErrorCase{"NoDuration", {"-t", "0", "-o", "@/out/x.mp4"}, {}, 2, "-t needs a time above 0"},
        ErrorCase{"OverwriteAndNot", {"-y", "-n", "-o", "@/out/x.mp4"}, {}, 2, "-y and -n contradict each other"},
        ErrorCase{"CrfOfAMov", {"--crf", "20", "-o", "@/out/x.mov"}, {}, 2, "--crf applies to an .mp4 output"},
        // Conflicts are refused, not settled by the last one given.
        ErrorCase{"TwoInputs",
                  {"@/garbage.mp4", "-i", "@/unknown.mov", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "one input at a time: \""},
        ErrorCase{"TwoOutputs", {"-o", "@/out/a.mp4", "-o", "@/out/b.mp4"}, {}, 2, "-o is given twice; give it once"},
        ErrorCase{"TwoSpellingsOfOneOption",
                  {"--sheet", "@/out/a.png", "--out", "@/out/x.mp4", "-o", "@/out/b.mp4"},
                  {},
                  2,
                  "--out and -o are the same option; give it once"},
        ErrorCase{"DurationAndEnd", {"-t", "1", "-to", "2", "-o", "@/out/x.mp4"}, {}, 2, "not both"},
        ErrorCase{"EndBeforeStart", {"-ss", "2", "--end", "1", "-o", "@/out/x.mp4"}, {}, 2, "--end needs a time after"},
        // ffmpeg's options of other meanings get no suggestion of a short option one letter off.
        ErrorCase{"FfmpegNoVideo", {"-vn", "-o", "@/out/x.mp4"}, {}, 2, "unknown option \"-vn\" (see --help)"},
        ErrorCase{"FfmpegNoSubtitles", {"-sn", "-o", "@/out/x.mp4"}, {}, 2, "unknown option \"-sn\" (see --help)"},
        ErrorCase{"FpsFraction", {"--fps", "30000/0", "-o", "@/out/x.mp4"}, {}, 2, "--fps denominator needs"},
        ErrorCase{"OutStartNumberOfAVideo",
                  {"--out-start-number", "5", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "--out-start-number applies to a PNG sequence"},
        ErrorCase{"CompressionLevelOutOfRange",
                  {"-compression_level", "10", "-o", "@/out/f_%04d.png"},
                  {},
                  2,
                  "-compression_level needs"},
        ErrorCase{"CompressionLevelOfAVideo",
                  {"-compression_level", "3", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "-compression_level applies to PNG outputs"},
        // A name the system refuses is said before the first frame, not after the render.
        ErrorCase{"NameTooLong",
                  {"--frames", "300", "-o", "@/out/" + std::string(252, 'n') + ".mp4"},
                  {},
                  2,
                  "has a name of 256 bytes"},
        ErrorCase{"SheetNameTooLong",
                  {"--frames", "300", "-o", "@/out/x.mp4", "--sheet", "@/out/" + std::string(300, 's') + ".png"},
                  {},
                  2,
                  "a name here may have at most 255"},
        ErrorCase{"FolderNameTooLong",
                  {"--frames", "300", "-o", "@/out/" + std::string(256, 'd') + "/x.mp4"},
                  {},
                  2,
                  "has a name of 256 bytes"},
        ErrorCase{"FrameNameTooLong",
                  {"--frames", "300", "-o", "@/out/" + std::string(250, 'f') + "_%04d.png"},
                  {},
                  2,
                  "has a name of 259 bytes"},
        ErrorCase{"LookIsAFolder", {"--look", "@/.", "-o", "@/out/x.mp4"}, {}, 1, "is a folder; give the look's file"},
        ErrorCase{"LookKeyGivenTwice",
                  {"--look", "@/twice.json", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "the key \"Hue\" is given twice at line 3"},
        // An option that would do nothing here is refused, as --crf and --codec are.
        ErrorCase{"FpsOfAVideo",
                  {"@/whole.mp4", "--fps", "25", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "--fps applies to stills, image sequences and the built-in clip; \"" },
        ErrorCase{"SheetFramesWithoutSheet",
                  {"--sheet-frames", "4", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "--sheet-frames applies to a contact sheet"},
        ErrorCase{"BackgroundOfAMov",
                  {"--background", "black", "-o", "@/out/x.mov"},
                  {},
                  2,
                  "--background applies to an .mp4 output and the contact sheet"},
        ErrorCase{"BackgroundOfASequence",
                  {"--background", "white", "-o", "@/out/f_%04d.png"},
                  {},
                  2,
                  "--background applies to an .mp4 output"},
        ErrorCase{"StartNumberOfAFile",
                  {"@/garbage.mp4", "--start-number", "5", "-o", "@/out/x.mp4"},
                  {},
                  2,
                  "--start-number applies to an image sequence"}),
    [](const ::testing::TestParamInfo<ErrorCase>& test) { return test.param.name; });

// The sheet's frames are spread evenly over the render, the first and the last included:
// cell i of k shows frame round(i * (N - 1) / (k - 1)), numbered from 1 here.
TEST_F(RenderTool, TheContactSheetSpreadsItsFramesEvenlyFromFirstToLast)
{
    struct Case {
        const char* frames;
        const char* sheetFrames;
        const char* shown;
    };
    // For 4 of 90 the step is 89 / 3 = 29.67, giving 0, 30, 59 and 89, printed as 1, 31, 60 and
    // 90. Asking for 12 of 7 shows six: with k = 6 the step is 1.2, which skips frame 4. A single
    // sheet frame, where k - 1 would be 0, is the first frame.
    for (const Case& c : {Case{"90", "4", "1, 31, 60, 90"},
                          Case{"270", "12", "1, 25, 50, 74, 99, 123, 148, 172, 197, 221, 246, 270"},
                          Case{"7", "12", "1, 2, 3, 5, 6, 7"}, Case{"3", "1", "1"}}) {
        SCOPED_TRACE(std::string(c.sheetFrames) + " of " + c.frames);
        // There is no -o, so a contact sheet alone is enough of an output. -v prints the line
        // checked below, -y lets each round replace the sheet of the last, and the tiny size keeps
        // 270 frames quick.
        const ToolResult run = RunTool({"--frames", c.frames, "--size", "32x18", "-v", "-y", "--sheet",
                                        Path("sheet.png"), "--sheet-frames", c.sheetFrames});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The line end closes the list. Without it the case that expects just "1" would also
        // accept "1, 2, 3".
        EXPECT_THAT(run.out, HasSubstr(std::string("contact sheet: frames ") + c.shown + "\n"));
    }
}

// Standard input with nothing in it is called that, whether a file or a pipe.
TEST_F(RenderTool, EmptyStandardInputIsCalledEmpty)
{
    std::ofstream(Path("empty.mp4")).flush();
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    // Opening a FIFO only for writing would wait for a reader; on Linux opening it for both does
    // not. O_CLOEXEC keeps this descriptor out of the started program, which would otherwise hold
    // a write end itself and never see the end of its input.
    const int pipe = open(Path("pipe").c_str(), O_RDWR | O_CLOEXEC); // no wait for the reader
    ASSERT_GE(pipe, 0);
    for (const std::string input : {"empty.mp4", "pipe"}) {
        SCOPED_TRACE(input);
        // The tool is started while the test still holds the pipe, so a writer exists when it is
        // opened for reading. Closing that last write end afterwards is what gives the tool an end
        // of file with no bytes before it.
        tooltest::ToolProcess tool({"-", "-o", Path("out/x.mp4")}, {}, "", Path(input));
        if (input == "pipe") close(pipe); // closed without a byte written
        const ToolResult run = tool.Wait();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "vivor_render: standard input is empty (0 bytes); pipe a clip into it, or give the "
                           "clip's file name\n");
    }
}

// A look saved by an editor that begins UTF-8 files with a byte-order mark is read.
TEST_F(RenderTool, ALookWithAByteOrderMarkIsRead)
{
    // The three escapes are the UTF-8 byte-order mark. A hex escape takes in as many hex digits as
    // follow, and the brace ends the last one.
    std::ofstream(Path("look.json")) << "\xEF\xBB\xBF{\"Hue\": 0.25}\n";
    const ToolResult run = RunTool({"--look", Path("look.json"), "--frames", "1", "-v", "-s", kSize, "-o", Path("x.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The space after the value is part of the check, so 0.25 must be the whole number printed and
    // not the start of a longer one.
    EXPECT_THAT(run.out, HasSubstr("parameters: Hue=0.25 "));
}

TEST_F(RenderTool, AnInterruptedRenderLeavesNoFile)
{
    // So many frames are asked for that the render is still running when the signal arrives.
    // ToolProcess is used here because RunTool returns only after the program has ended.
    tooltest::ToolProcess tool(
        {"--frames", "100000", "--size", kSize, "-o", Path("out/long.mp4"), "--sheet", Path("out/sheet.png")});
    // Wait until the outputs are open and frames are under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both outputs must be listed before going on, since a signal sent earlier would not test the
    // removal of open files. The deadline keeps a tool that never starts from hanging the test,
    // and the assertion after the loop tells the two ways out apart.
    while (FilesIn(Path("out")).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(FilesIn(Path("out")).size(), 2u) << "the render did not start";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    tool.Signal(SIGINT);
    const ToolResult run = tool.Wait();
    // The process must die from the signal after cleaning up, not exit with a code. A shell
    // reports this as 128 + 2 = 130, the number the help text gives for Ctrl-C.
    EXPECT_EQ(run.signal, SIGINT) << "ends by the signal, so that a calling shell stops too";
    EXPECT_THAT(run.err, HasSubstr("interrupted; no output was written"));
    EXPECT_THAT(FilesIn(Path("out")), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(Path("out"))) << "the folder made for the outputs goes too";
}

// [SECTION] Conventions of ffmpeg-style tools

TEST_F(RenderTool, DurationAndStartTakeClockTimesAndVerboseSaysWhatWasApplied)
{
    // 0.2 seconds at the default 30 fps are 6 frames. The start time must not count towards the
    // length: 1.2 seconds would be 36.
    const ToolResult run = RunTool({"--start", "00:00:01", "-t", "00:00:00.2", "--crf", "30", "--set", "Hue=0.3", "-v",
                                    "--size", kSize, "-o", Path("clip.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("parameters: Hue=0.3 Boxes=0.5 "));
    EXPECT_THAT(run.out, HasSubstr("Render_Scale=\"Auto\""));
    EXPECT_THAT(run.out, HasSubstr("codecs: video libx264 yuv420p crf 30, no audio"));
    EXPECT_THAT(run.out, HasSubstr("Rendered 6 frames"));
    EXPECT_EQ(ReadClip(Path("clip.mp4")).frames.size(), 6u);
}

TEST_F(RenderTool, FfmpegSpellingsMeanWhatTheLongOptionsMean)
{
    // -to is a point in time, not a length: from 1 to 1.2 seconds leaves 0.2, or 6 frames. The
    // second run asks for the same span with --start and -t, so its frames serve as the expected
    // result.
    const ToolResult run = RunTool({"-ss", "1", "-to", "00:00:01.2", "-s", kSize, "-an", "-o", Path("clip.mov")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Rendered 6 frames of 160x90"));
    EXPECT_THAT(run.out, HasSubstr("audio left out (--no-audio)"));
    const ToolResult same = RunTool({"--start", "1", "-t", "0.2", "--size", kSize, "-o", Path("same.mov")});
    ASSERT_EQ(same.exitCode, 0) << same.err;
    const DecodedClip clip = ReadClip(Path("clip.mov")), expected = ReadClip(Path("same.mov"));
    ASSERT_EQ(clip.frames.size(), 6u);
    ASSERT_EQ(expected.frames.size(), 6u);
    // Compared byte for byte, which works because a .mov is lossless by default. The last frame is
    // used, so a different start or step in time can show in the picture.
    EXPECT_EQ(clip.frames[5].rgba, expected.frames[5].rgba);
}

TEST_F(RenderTool, FrameRatesTakeFractionsAndTheNtscRatesAreExact)
{
    WriteClip(Path("still.png"), "png", "rgba", kWidth, kHeight, 30, {QuarterClip()[0]});
    for (const char* rate : {"30000/1001", "29.97"}) {
        SCOPED_TRACE(rate);
        // The third character tells the spellings apart: '.' in "29.97" and '0' in "30000/1001".
        // Separate names are needed because the runs do not pass -y.
        const std::string output = Path(std::string("still-") + (rate[2] == '.' ? "decimal" : "fraction") + ".mov");
        const ToolResult run = RunTool({Path("still.png"), "--fps", rate, "--frames", "4", "-o", output});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const DecodedClip clip = ReadClip(output);
        // 30000 / 1001 is 29.97003, about 0.00003 away from 29.97. The tolerance of 1e-9 therefore
        // passes only if the decimal spelling is turned into the exact fraction.
        EXPECT_NEAR(clip.frameRate, 30000.0 / 1001.0, 1e-9);
        ExpectFrameTimes(clip, 30000.0 / 1001.0);
    }
}

TEST_F(RenderTool, ADurationShorterThanAFrameRendersOneFrame)
{
    WriteClip(Path("clip.mov"), "png", "rgba", kWidth, kHeight, 30, QuarterClip());
    // The empty string stands for no input, which gives the built-in clip. At 30 fps 0.01 seconds
    // is 0.3 of a frame and would round to none, yet one frame must come out for both kinds of
    // input.
    for (const std::string& input : {Path("clip.mov"), std::string()}) {
        std::vector<std::string> arguments = {"-t", "0.01", "--size", kSize, "-y", "-o", Path("short.mov")};
        if (!input.empty()) arguments.push_back(input);
        const ToolResult run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadClip(Path("short.mov")).frames.size(), 1u) << (input.empty() ? "the built-in clip" : input);
    }
}

TEST_F(RenderTool, APngSequenceOutputStartsAtTheNumberGiven)
{
    const ToolResult run = RunTool({"--frames", "2", "--size", kSize, "--out-start-number", "1001", "-o",
                                    Path("out/f_%04d.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(FilesIn(Path("out")), UnorderedElementsAre("f_1001.png", "f_1002.png"));
}

TEST_F(RenderTool, EveryToolAnswersHelpVersionListParamsAndMisspellingsAlike)
{
    const std::pair<const char*, const char*> tools[] = {
        {"vivor_render", VIVOR_RENDER_PATH}, {"vivor_live", VIVOR_LIVE_PATH}, {"vivor_info", VIVOR_INFO_PATH}};
    // Filled by the first program that lists its parameters and compared with each later one, so
    // the programs are checked against each other without a copy of the table here.
    std::string table;
    for (const auto& [name, path] : tools) {
        SCOPED_TRACE(name);
        const ToolResult help = tooltest::RunProgram(path, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_THAT(help.out, ::testing::StartsWith(std::string("usage: ") + name));
        const ToolResult version = tooltest::RunProgram(path, {"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err;
        EXPECT_THAT(version.out, ::testing::StartsWith(std::string(name) + " "));
        EXPECT_THAT(version.out, HasSubstr("FFmpeg"));
        // vivor_info is not asked for the table or the suggestions; its answer to an unknown
        // option is checked after the loop.
        if (std::string(name) == "vivor_info") continue;
        const ToolResult list = tooltest::RunProgram(path, {"--list-params"});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_THAT(list.out, HasSubstr("Render_Scale"));
        if (table.empty()) table = list.out;
        EXPECT_EQ(list.out, table) << "the same table from both hosts";
        // The first pair names its type so that the type of the list can be deduced. "--frame"
        // also shows that a shortened option is refused with a suggestion and not taken as an
        // abbreviation.
        for (const auto& [typed, meant] : {std::pair{"--sze", "--size"}, {"--frame", "--frames"}}) {
            const ToolResult wrong = tooltest::RunProgram(path, {typed, "3"});
            EXPECT_EQ(wrong.exitCode, 2);
            EXPECT_EQ(wrong.err, std::string(name) + ": unknown option \"" + typed + "\" (did you mean \"" + meant +
                                     "\"?) (see --help)\n");
        }
    }
    const ToolResult info = tooltest::RunProgram(VIVOR_INFO_PATH, {"--bogus"});
    EXPECT_EQ(info.exitCode, 2);
    EXPECT_EQ(info.err, "vivor_info: unknown option \"--bogus\" (see --help)\n");
}

// A module named without a folder is the file in the current folder (the loader alone
// would search the library path for it), in every tool; "--" ends the options.
TEST_F(RenderTool, EveryToolTakesABareModuleNameAsAFileHereAndDoubleDashEndsOptions)
{
    std::filesystem::copy_file(VIVOR_BUILT_MODULE, Path("here.so"));
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::string printed; // in standard output
    };
    // The names are relative and every program is started in the test's folder, where here.so and
    // -clip.png lie. The last case needs "--", since the file's name begins with a dash and would
    // otherwise be read as an option.
    const Case cases[] = {
        {VIVOR_RENDER_PATH, {"--module", "here.so", "--list-params"}, "Render_Scale"},
        {VIVOR_LIVE_PATH, {"--module", "here.so", "--list-params"}, "Render_Scale"},
        {VIVOR_INFO_PATH, {"--module", "here.so"}, "Render_Scale"},
        {VIVOR_INFO_PATH, {"here.so"}, "Render_Scale"},
        {VIVOR_INFO_PATH, {"--", "here.so"}, "Render_Scale"},
        {VIVOR_RENDER_PATH, {"--frames", "1", "-s", kSize, "-o", "out.mp4", "--", "-clip.png"}, "from \"-clip.png\""},
    };
    WriteClip(Path("-clip.png"), "png", "rgba", kWidth, kHeight, 30,
              {MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{200, 60, 20, 255}; })});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (" " + ::testing::PrintToString(c.arguments)));
        const ToolResult run = RunProgramIn(Path(""), c.program, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.printed));
    }
    // After "--" an option's name is a file's.
    const ToolResult live = RunProgramIn(Path(""), VIVOR_LIVE_PATH, {"--", "--frames"});
    EXPECT_EQ(live.exitCode, 1);
    EXPECT_THAT(live.err, HasSubstr("--frames"));
    EXPECT_THAT(live.err, ::testing::Not(HasSubstr("needs a value")));
}

TEST_F(RenderTool, VersionAndHelpSayWhatTheToolDoes)
{
    const ToolResult version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, ::testing::StartsWith("vivor_render "));
    EXPECT_THAT(version.out, HasSubstr("FFmpeg"));

    const ToolResult help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Each string must appear in the help exactly as written, so rewording the help means changing
    // this list too. The exit codes follow the shell's rule of 128 plus the signal's number: 2 for
    // SIGINT, 15 for SIGTERM and 1 for SIGHUP.
    for (const char* item : {"-y, --overwrite", "-n, --no-overwrite", "-t, --duration", "--crf N", ".webm", "-f, --format",
                             "-an, --no-audio", "--allow-errors", "--start-number", "-v, --verbose", "--version",
                             "-ss, --start", "-to, --end", "-s, --size", "30000/1001", "--out-start-number",
                             "Standard input keeps its sound", "every audio track", "cover picture",
                             "a sequence with a gap",
                             "Rotation:", "Sound:", "130 after Ctrl-C", "143 after SIGTERM", "129 after SIGHUP"})
        EXPECT_THAT(help.out, HasSubstr(item));
}

// [SECTION] Bench

TEST_F(RenderTool, BenchPrintsFramesPerSecondNextToAPassthroughWithPassTimes)
{
    // No output is named, as a bench needs none. 31 frames are asked for and the report must speak
    // of 30, so one frame stays out of the count.
    const ToolResult run = RunTool({"--bench", "--frames", "31", "--size", "64x36"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Times differ from run to run and from machine to machine, so the patterns fix only the
    // labels, the units and the order, never a value.
    EXPECT_THAT(run.out, ::testing::ContainsRegex("Vivor ERA +[0-9.]+ fps +[0-9.]+ ms a frame"));
    EXPECT_THAT(run.out, ::testing::ContainsRegex("passthrough +[0-9.]+ fps +[0-9.]+ ms a frame"));
    EXPECT_THAT(run.out, ::testing::ContainsRegex("1 x 30 frames.*\n +stab [0-9.]+ matte [0-9.]+ fields [0-9.]+ .* debris [0-9.]+"));
    EXPECT_EQ(run.err, "") << "the module's printout is taken in, not passed on";
}
