// vivor_render and what clips carry besides pictures: their sound, kept and trimmed; a
// display rotation, applied; .ts files that seek only roughly; damage, reported; image
// sequences numbered from 100. Clips are made with the ffmpeg command line and FFmpeg's
// libraries; the real program renders them at small sizes.
#include "ToolTest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

class RenderToolInputs : public tooltest::FolderTest { };

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; // inclusive
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    bool empty() const { return x1 < x0; }
};

// The bounding box of the pixels whose alpha is above half.
Box OpaqueBox(const Rgba& rgba, int width, int height)
{
    Box box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] > 128)
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    return box;
}

double MeanDifference(const Rgba& a, const Rgba& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
    return a.empty() ? 0.0 : sum / a.size();
}

// Two seconds at 30 fps of a white block sliding to the right over black, with a tone
// that sounds from 0.5 s on.
void MakeSlidingClip(const std::string& path, const std::vector<std::string>& codecs)
{
    std::vector<std::string> arguments = {
        "-f", "lavfi", "-i", "color=black:size=160x90:rate=30:duration=2,drawbox=x=t*60:y=30:w=30:h=30:color=white:t=fill",
        "-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=44100,volume=enable='lt(t,0.5)':volume=0"};
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    arguments.push_back(path);
    RunFfmpeg(arguments);
}

} // namespace

// [SECTION] Sound

struct SoundCase {
    const char* name;
    std::vector<std::string> inputCodecs; // ffmpeg arguments for the input clip
    const char* input;
    const char* output;
    std::vector<std::string> flags;
    const char* summary;     // what the summary line says of the sound
    const char* outputCodec; // empty: no sound in the output
};

class RenderToolSound : public RenderToolInputs, public ::testing::WithParamInterface<SoundCase> { };

TEST_P(RenderToolSound, TheSoundIsKeptAndTrimmedToTheFramesRendered)
{
    const SoundCase& c = GetParam();
    MakeSlidingClip(Path(c.input), c.inputCodecs);
    std::vector<std::string> arguments = {Path(c.input), "--start", "0.5", "-t", "00:00:01", "-o", Path(c.output)};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    const ToolResult run = RunTool(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.summary));
    EXPECT_EQ(ReadClip(Path(c.output)).frames.size(), 30u);
    const DecodedSound sound = ReadSound(Path(c.output));
    EXPECT_EQ(sound.codec, c.outputCodec);
    if (sound.codec.empty()) return;
    // One second, as the frames: within one frame of the codec's.
    ASSERT_GT(sound.frameSamples, 0);
    EXPECT_NEAR(sound.seconds(), 1.0, static_cast<double>(sound.frameSamples) / sound.sampleRate);
    // It starts where the frames start: the tone (level 0.088) that begins at 0.5 s.
    EXPECT_GT(sound.Level(0.05, 0.15), 0.05) << "the sound is not in step with the frames";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolSound,
    ::testing::Values(SoundCase{"AacCopiedIntoMp4",
                                {"-c:v", "libx264", "-c:a", "aac"},
                                "clip.mp4",
                                "out.mp4",
                                {},
                                "audio aac copied",
                                "aac"},
                      SoundCase{"PcmEncodedAsAacInMp4",
                                {"-c:v", "png", "-c:a", "pcm_s16le"},
                                "clip.mov",
                                "out.mp4",
                                {},
                                "audio pcm_s16le encoded as aac",
                                "aac"},
                      SoundCase{"AacCopiedIntoMov",
                                {"-c:v", "libx264", "-c:a", "aac"},
                                "clip.mp4",
                                "out.mov",
                                {},
                                "audio aac copied",
                                "aac"},
                      SoundCase{"AacEncodedAsOpusInWebm",
                                {"-c:v", "libx264", "-c:a", "aac"},
                                "clip.mp4",
                                "out.webm",
                                {},
                                "audio aac encoded as libopus",
                                "opus"},
                      // The .mov muxer takes Opus on paper and refuses it at its header.
                      SoundCase{"OpusEncodedAsPcmInMov",
                                {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"},
                                "clip.webm",
                                "out.mov",
                                {},
                                "audio opus encoded as pcm_s16le",
                                "pcm_s16le"},
                      SoundCase{"LeftOutOnRequest",
                                {"-c:v", "libx264", "-c:a", "aac"},
                                "clip.mp4",
                                "out.mp4",
                                {"--no-audio"},
                                "audio left out (--no-audio)",
                                ""}),
    [](const ::testing::TestParamInfo<SoundCase>& test) { return test.param.name; });

namespace {

// The first sample above a third of the tone's height, in the file's time.
double Onset(const DecodedSound& sound)
{
    const auto loud = std::find_if(sound.mono.begin(), sound.mono.end(), [](float v) { return std::abs(v) > 0.04f; });
    EXPECT_NE(loud, sound.mono.end());
    return sound.startSeconds + static_cast<double>(loud - sound.mono.begin()) / sound.sampleRate;
}

// `cat input | vivor_render - arguments...`, as a user pipes a clip in.
ToolResult RunPiped(const std::string& input, const std::vector<std::string>& arguments)
{
    std::vector<std::string> shell = {"-c", "cat \"$0\" | \"$@\"", input, VIVOR_RENDER_PATH, "-"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return RunProgram("/bin/sh", shell);
}

} // namespace

struct PipedSoundCase {
    const char* name;
    std::vector<std::string> inputCodecs; // ffmpeg arguments for the clip
    const char* made;  // the clip as made
    const char* input; // what is piped in: the clip, or its packets copied into another container
    const char* output;
    const char* summary;     // what the summary line says of the sound
    const char* outputCodec;
    double onsetTolerance; // seconds: a copied sound is where it was; an encoded one within its codec's frame
};

class RenderToolPipedSound : public RenderToolInputs, public ::testing::WithParamInterface<PipedSoundCase> { };

TEST_P(RenderToolPipedSound, TheSoundOfStandardInputIsKeptTrimmedAndInStep)
{
    const PipedSoundCase& c = GetParam();
    MakeSlidingClip(Path(c.made), c.inputCodecs);
    if (std::string(c.input) != c.made) RunFfmpeg({"-i", Path(c.made), "-c", "copy", Path(c.input)});
    // From frame 9 at 0.3 s: silence, then the tone that begins at 0.5 s.
    const ToolResult run = RunPiped(Path(c.input), {"--start", "0.3", "-t", "1", "-o", Path(c.output)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("from standard input"));
    EXPECT_THAT(run.out, HasSubstr(c.summary));
    EXPECT_EQ(ReadClip(Path(c.output)).frames.size(), 30u);
    const DecodedSound sound = ReadSound(Path(c.output));
    ASSERT_EQ(sound.codec, c.outputCodec);
    ASSERT_GT(sound.frameSamples, 0);
    const double frame = static_cast<double>(sound.frameSamples) / sound.sampleRate;
    // From the first picture to the last, each end within a frame of the sound's codec.
    EXPECT_LT(std::abs(sound.startSeconds), frame + 1e-6) << "the sound starts with the first picture";
    EXPECT_NEAR(sound.startSeconds + sound.seconds(), 1.0, frame);
    EXPECT_NEAR(Onset(sound), Onset(ReadSound(Path(c.made))) - 0.3, c.onsetTolerance)
        << "the tone must sound with the picture of its time";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolPipedSound,
    ::testing::Values(PipedSoundCase{"Mp4CopiedIntoMp4",
                                     {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"},
                                     "clip.mp4",
                                     "clip.mp4",
                                     "out.mp4",
                                     "audio aac copied",
                                     "aac",
                                     0.002},
                      PipedSoundCase{"TsCopiedIntoMov",
                                     {"-c:v", "libx264", "-c:a", "aac"},
                                     "clip.mp4",
                                     "clip.ts",
                                     "out.mov",
                                     "audio aac copied",
                                     "aac",
                                     0.002},
                      PipedSoundCase{"MovEncodedAsAacInMp4",
                                     {"-c:v", "png", "-c:a", "pcm_s16le", "-movflags", "+faststart"},
                                     "clip.mov",
                                     "clip.mov",
                                     "out.mp4",
                                     "audio pcm_s16le encoded as aac",
                                     "aac",
                                     0.03}),
    [](const ::testing::TestParamInfo<PipedSoundCase>& test) { return test.param.name; });

TEST_F(RenderToolInputs, AnMp4WithItsIndexAtTheEndIsNamedAsSuchOnStandardInput)
{
    // Written without +faststart, its index (moov) follows the frames, which a pipe has
    // passed by the time it is read: large enough that they no longer fit in the read buffer.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=3", "-f", "lavfi", "-i",
               "sine=duration=3", "-c:v", "libx264", "-qp", "0", "-c:a", "aac", Path("index-last.mp4")});
    const ToolResult piped = RunPiped(Path("index-last.mp4"), {"--size", "64x36", "-o", Path("out.mp4")});
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.err, "vivor_render: cannot read input standard input: it is an MP4 or MOV file whose index (moov) "
                         "comes after its frames, which a pipe cannot go back to; give the file's name instead, or "
                         "move the index to the front (ffmpeg -i in.mp4 -c copy -movflags +faststart out.mp4)\n");
    EXPECT_FALSE(std::filesystem::exists(Path("out.mp4")));
    // By its name it renders, with its sound.
    const ToolResult named = RunTool({Path("index-last.mp4"), "--size", "64x36", "-o", Path("out.mp4")});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(ReadSound(Path("out.mp4")).codec, "aac");
}

TEST_F(RenderToolInputs, ACoverPictureIsHeldForTheSoundAtTheFrameRateGiven)
{
    WriteClip(Path("cover.png"), "png", "rgba", kWidth, kHeight, 30,
              {MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{200, 40, 40, 255}; })});
    RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5:sample_rate=44100", "-i", Path("cover.png"), "-map",
               "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
               Path("cover.mp3")});
    // By its name, and piped in, where the file's length is not known before its end.
    const ToolResult runs[] = {RunTool({Path("cover.mp3"), "--fps", "10", "-o", Path("out.mp4")}),
                               RunPiped(Path("cover.mp3"), {"--fps", "10", "-o", Path("piped.mp4")})};
    for (const char* output : {"out.mp4", "piped.mp4"}) {
        SCOPED_TRACE(output);
        const ToolResult& run = runs[output == std::string("out.mp4") ? 0 : 1];
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("audio mp3 copied"));
        const DecodedClip clip = ReadClip(Path(output));
        EXPECT_NEAR(static_cast<double>(clip.frames.size()), 15.0, 1.0) << "1.5 s at 10 fps";
        EXPECT_NEAR(clip.frameRate, 10.0, 1e-9);
        const DecodedSound sound = ReadSound(Path(output));
        EXPECT_NEAR(sound.seconds(), 1.5, 0.1);
        EXPECT_GT(sound.Level(0.2, 1.2), 0.05);
    }
}

// A video of one frame is a still: with a sound track it is held for the sound, with the
// sound, as a cover picture is; without one for --frames (90), and the summary says so.
TEST_F(RenderToolInputs, AVideoOfOneFrameIsHeldAsAStillForItsSound)
{
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30", "-frames:v", "1", "-c:v", "libx264",
               Path("silent.mp4")});
    RunFfmpeg({"-i", Path("silent.mp4"), "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5:sample_rate=44100",
               "-c:v", "copy", "-c:a", "aac", Path("voiced.mp4")});
    struct OneFrameCase {
        const char* input;
        double frames;  // rendered, at --fps 10
        double seconds; // of sound in the output; 0: none
        const char* said; // in the summary
    };
    for (const OneFrameCase& c : {OneFrameCase{"voiced.mp4", 15.0, 1.5, "audio aac copied"},
                                  OneFrameCase{"silent.mp4", 90.0, 0.0, "a video of one frame, held as a still"}}) {
        SCOPED_TRACE(c.input);
        const ToolResult run = RunTool({Path(c.input), "--fps", "10", "-y", "-o", Path("out.mp4")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.said));
        EXPECT_NEAR(static_cast<double>(ReadClip(Path("out.mp4")).frames.size()), c.frames, 1.0);
        const DecodedSound sound = ReadSound(Path("out.mp4"));
        EXPECT_NEAR(sound.seconds(), c.seconds, 0.1);
        if (c.seconds > 0.0) {
            EXPECT_GT(sound.Level(0.2, 1.2), 0.05);
        }
    }
}

TEST_F(RenderToolInputs, EveryAudioTrackIsKept)
{
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=1", "-f", "lavfi", "-i",
               "sine=frequency=440:duration=1", "-f", "lavfi", "-i", "sine=frequency=880:duration=1", "-map", "0",
               "-map", "1", "-map", "2", "-c:v", "libx264", "-c:a", "aac", Path("two.mp4")});
    for (const char* output : {"copied.mp4", "encoded.webm"}) {
        const ToolResult run = RunTool({Path("two.mp4"), "--size", "64x36", "-o", Path(output)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, ::testing::ContainsRegex("audio aac [a-z ]+, audio aac [a-z ]+\\)")) << output;
        EXPECT_EQ(ReadSound(Path(output)).tracks, 2) << output;
    }
}

TEST_F(RenderToolInputs, CopiedSoundFromALaterStartIsInStepWithThePicture)
{
    // An AVI counts its AC3 sound in packets of 32 ms: a start of 5 s falls inside one.
    // The tone begins near 5.5 s; the output from 5 s must have it 5 s earlier.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=7", "-f", "lavfi", "-i",
               "sine=frequency=440:duration=7:sample_rate=48000,volume=enable='lt(t,5.5)':volume=0", "-c:v", "mpeg4",
               "-c:a", "ac3", Path("clip.avi")});
    const double expected = Onset(ReadSound(Path("clip.avi"))) - 5.0;
    for (const char* output : {"out.mp4", "out.mov"}) {
        SCOPED_TRACE(output);
        const ToolResult run = RunTool({Path("clip.avi"), "--start", "5", "-t", "1", "--size", "64x36", "-o", Path(output)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("audio ac3 copied"));
        const DecodedSound sound = ReadSound(Path(output));
        ASSERT_EQ(sound.codec, "ac3");
        // Within one AC3 frame of the first picture, and where the sound is, exactly.
        EXPECT_LT(sound.startSeconds, 0.032 + 1e-6);
        EXPECT_NEAR(Onset(sound), expected, 0.002) << "the tone must sound with the picture of its time";
    }
}

// [SECTION] Rotation

TEST_F(RenderToolInputs, ARotatedClipIsTurnedUprightBeforeTheEffectAndWrittenWithoutTag)
{
    // Stored lying down: a keyed figure 20 wide and 60 high turned on its side, near the
    // stored picture's left edge; the tag turns it back up.
    const Rgba lying = MakePicture(kWidth, kHeight, [](int x, int y) {
        const bool figure = x >= 10 && x < 70 && y >= 10 && y < 30;
        return figure ? std::array<uint8_t, 4>{230, 230, 230, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
    });
    WriteClip(Path("lying.mov"), "png", "rgba", kWidth, kHeight, 30, {lying, lying});
    RunFfmpeg({"-i", Path("lying.mov"), "-c", "copy", "-metadata:s:v", "rotate=90", Path("phone.mov")});
    // How FFmpeg's own player turns it: the reference for the direction.
    RunFfmpeg({"-i", Path("phone.mov"), "-frames:v", "1", Path("shown.png")});
    const DecodedClip shown = ReadClip(Path("shown.png"));
    ASSERT_EQ(shown.width, kHeight);
    const Box expected = OpaqueBox(shown.frames.at(0).rgba, shown.width, shown.height);

    const ToolResult run = RunTool({Path("phone.mov"), "-o", Path("upright.mov")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DecodedClip clip = ReadClip(Path("upright.mov"));
    EXPECT_EQ(clip.width, kHeight);
    EXPECT_EQ(clip.height, kWidth);
    EXPECT_FALSE(clip.rotationTag);
    ASSERT_EQ(clip.frames.size(), 2u);
    const Box box = OpaqueBox(clip.frames[1].rgba, clip.width, clip.height);
    ASSERT_FALSE(box.empty());
    EXPECT_GT(box.height(), 2 * box.width()) << "the figure stands";
    EXPECT_NEAR(box.x0, expected.x0, 2);
    EXPECT_NEAR(box.y0, expected.y0, 2);
    EXPECT_NEAR(box.x1, expected.x1, 2);
    EXPECT_NEAR(box.y1, expected.y1, 2);
}

// [SECTION] Seeking

TEST_F(RenderToolInputs, StartFindsTheSameFrameInATsAsInAnMp4)
{
    // One encoding in both containers; its only key frame is the first, so the .ts can
    // be sought only roughly.
    MakeSlidingClip(Path("clip.mp4"), {"-c:v", "libx264", "-g", "250", "-c:a", "aac"});
    RunFfmpeg({"-i", Path("clip.mp4"), "-c", "copy", Path("clip.ts")});
    const auto firstFrame = [&](const std::string& input, const std::string& start, const std::string& output) {
        const ToolResult run = RunTool({Path(input), "--start", start, "--frames", "2", "-o", Path(output)});
        EXPECT_EQ(run.exitCode, 0) << input << ": " << run.err;
        const DecodedClip clip = ReadClip(Path(output));
        return clip.frames.empty() ? Rgba() : clip.frames.front().rgba;
    };
    const Rgba mp4 = firstFrame("clip.mp4", "1", "mp4.mov");
    const Rgba ts = firstFrame("clip.ts", "1", "ts.mov");
    const Rgba tsAtZero = firstFrame("clip.ts", "0", "ts0.mov");
    ASSERT_FALSE(ts.empty());
    EXPECT_LT(MeanDifference(ts, mp4), 0.5);
    EXPECT_GT(MeanDifference(ts, tsAtZero), 2.0) << "the block has moved by the start";

    // Piped in, where nothing can seek.
    const ToolResult piped =
        tooltest::ToolProcess({"-", "--start", "1", "--frames", "2", "-o", Path("piped.mov")}, {}, "", Path("clip.ts"))
            .Wait();
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_THAT(piped.out, HasSubstr("from standard input"));
    const DecodedClip clip = ReadClip(Path("piped.mov"));
    ASSERT_FALSE(clip.frames.empty());
    EXPECT_LT(MeanDifference(clip.frames.front().rgba, mp4), 0.5);
}

// [SECTION] Damaged input

TEST_F(RenderToolInputs, ADamagedInputIsReportedWithWhatWasWritten)
{
    // A busy picture, so that every frame takes room in the file; its index up front, so
    // that the file cut in half still opens.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=2", "-c:v", "libx264", "-movflags",
               "+faststart", Path("whole.mp4")});
    const std::string whole = tooltest::ReadBytes(Path("whole.mp4"));
    std::ofstream(Path("cut.mp4"), std::ios::binary) << whole.substr(0, whole.size() / 2);

    ToolResult run = RunTool({Path("cut.mp4"), "--size", "64x36", "-o", Path("out.mp4")});
    EXPECT_EQ(run.exitCode, 1);
    const size_t written = ReadClip(Path("out.mp4")).frames.size();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 60u);
    const std::string count = std::to_string(written);
    EXPECT_THAT(run.err, ::testing::MatchesRegex("vivor_render: input \".*cut.mp4\" is damaged: .*it holds 60 frames but "
                                                 "gave " + count + "; the " + count + " frames rendered were written to "
                                                 ".*out.mp4 \\(--allow-errors exits 0 on this\\)\n"));

    run = RunTool({Path("cut.mp4"), "--size", "64x36", "--allow-errors", "-y", "-o", Path("out.mp4")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.err, HasSubstr("warning: input"));

    // Neither is a whole clip read to its end from --start, nor one whose sound outlasts
    // its video.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=1", "-f", "lavfi", "-i", "sine=duration=2",
               "-c:v", "libx264", "-c:a", "aac", Path("long-sound.mp4")});
    const std::pair<const char*, const char*> healthy[] = {{"whole.mp4", "1.5"}, {"long-sound.mp4", "0.5"}};
    for (const auto& [clip, start] : healthy) {
        run = RunTool({Path(clip), "--start", start, "--size", "64x36", "-y", "-o", Path("healthy.mov")});
        EXPECT_EQ(run.exitCode, 0) << clip << ": " << run.err;
        EXPECT_EQ(run.err, "") << clip;
    }
}

// [SECTION] Image sequences

TEST_F(RenderToolInputs, ASequenceIsFoundFromItsFirstNumberOrFromStartNumber)
{
    const Rgba grey = MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{90, 90, 90, 255}; });
    struct SequenceCase {
        const char* pattern;
        int first;
        std::vector<std::string> flags;
        size_t frames;
    };
    const SequenceCase cases[] = {
        {"img_%04d.png", 100, {}, 3},
        {"shot_%04d.png", 1001, {}, 3},
        {"from_%04d.png", 100, {"--start-number", "101"}, 2},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::string pattern = c.pattern;
        for (int i = 0; i < 3; ++i) {
            char digits[16];
            std::snprintf(digits, sizeof(digits), "%04d", c.first + i);
            WriteClip(Path(std::string(pattern).replace(pattern.find("%04d"), 4, digits)), "png", "rgba", kWidth, kHeight,
                      30, {grey});
        }
        const std::string output = Path(pattern.substr(0, pattern.find('_')) + ".mov");
        std::vector<std::string> arguments = {Path(pattern), "-o", output};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const ToolResult run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadClip(output).frames.size(), c.frames);
    }
}

TEST_F(RenderToolInputs, ASequenceWithAGapSaysWhatWasNotRendered)
{
    const Rgba grey = MakePicture(kWidth, kHeight, [](int, int) { return std::array<uint8_t, 4>{90, 90, 90, 255}; });
    for (int number : {1001, 1002, 1003, 1006, 1007, 1008, 1009, 1010, 1011, 1012})
        WriteClip(Path("g_" + std::to_string(number) + ".png"), "png", "rgba", kWidth, kHeight, 30, {grey});
    ToolResult run = RunTool({Path("g_%04d.png"), "-o", Path("out.mov")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vivor_render: input \"" + Path("g_%04d.png") + "\" is damaged: the sequence stops at a gap: \"" +
                           Path("g_1004.png") + "\" to \"" + Path("g_1005.png") + "\" are missing, so the 7 files from \"" +
                           Path("g_1006.png") + "\" to \"" + Path("g_1012.png") + "\" were not rendered; the 3 frames "
                           "rendered were written to " + Path("out.mov") + " (--allow-errors exits 0 on this)\n");
    EXPECT_EQ(ReadClip(Path("out.mov")).frames.size(), 3u);

    run = RunTool({Path("g_%04d.png"), "--allow-errors", "-y", "-o", Path("out.mov")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.err, HasSubstr("warning: input"));
    // The part after the gap, from its own first number, has none.
    run = RunTool({Path("g_%04d.png"), "--start-number", "1006", "-y", "-o", Path("after.mov")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadClip(Path("after.mov")).frames.size(), 7u);
}
