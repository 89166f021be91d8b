// The performance log driven frame by frame with an injected clock and environment,
// in a headless GL context, writing into a private temporary folder.
#include "EglContext.h"
#include "fx/diagnostics/DiagnosticsHooks.h"
#include "fx/diagnostics/PerfLog.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fx::diagnostics::PerfLog;

constexpr char kStamp[] = "2024-05-06 07:08:09";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start + 1));
    return lines;
}

std::vector<fs::path> Tree(const fs::path& root)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry.path());
    return entries;
}

PluginInfoStruct InfoNamed(const char* name)
{
    PluginInfoStruct info{};
    std::memcpy(info.PluginName, name, std::min<size_t>(std::strlen(name), sizeof info.PluginName));
    return info;
}

// Clock, environment and documents folder belong to the test; files are real, in a
// temporary folder, and every append is counted.
class PerfLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "perflog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        mEnv["HOME"] = (mRoot / "home").string();

        fx::diagnostics::DiagnosticsHooks hooks = fx::diagnostics::DefaultHooks();
        hooks.monotonicSeconds = [this] { return mNow; };
        hooks.getEnv = [this](const char* name) -> std::optional<std::string> {
            const auto it = mEnv.find(name);
            if (it == mEnv.end()) return std::nullopt;
            return it->second;
        };
        hooks.documentsFolder = [this] {
            ++mDocumentsLookups;
            return mDocuments;
        };
        hooks.localTimestamp = [] { return std::string(kStamp); };
        hooks.appendToFile = [this](const std::string& path, const std::string& bytes) {
            ++mAppends;
            return platform::AppendToFile(path, bytes);
        };
        mHooks = std::make_unique<fx::diagnostics::ScopedHooks>(hooks);
    }

    void TearDown() override
    {
        mHooks.reset();
        std::error_code ignored;
        if (!mRoot.empty()) fs::remove_all(mRoot, ignored);
    }

    bool MakeContext()
    {
        if (!mContext.create()) return false;
        mContext.makeCurrent();
        return testsupport::loadGlEntryPoints();
    }

    // The two candidate folders the platform forms from the fake documents folder and HOME.
    std::vector<std::string> Candidates(bool create)
    {
        mDocuments = (mRoot / "docs").string();
        const std::vector<std::string> candidates = fx::diagnostics::CandidateFolders();
        if (create)
            for (const std::string& folder : candidates) fs::create_directories(folder);
        return candidates;
    }

    void Frame(PerfLog& log, double start, double end, const PluginInfoStruct* info = nullptr)
    {
        mNow = start;
        log.FrameStart();
        mNow = end;
        log.FrameEnd(320, 180, 1.0f, info);
    }

    fs::path mRoot;
    double mNow = 0.0;
    std::map<std::string, std::string> mEnv;
    std::string mDocuments;
    int mDocumentsLookups = 0;
    int mAppends = 0;
    std::unique_ptr<fx::diagnostics::ScopedHooks> mHooks;
    testsupport::EglContext mContext;
};

TEST_F(PerfLogTest, WithoutSwitchNothingIsMeasuredOrWritten)
{
    // No GL context on purpose: a disabled log must make no GL call.
    const auto candidates = Candidates(true);
    PerfLog log;
    for (int i = 0; i <= 100; ++i) Frame(log, i * 0.25, i * 0.25 + 0.01);

    EXPECT_FALSE(log.State().enabled);
    EXPECT_FALSE(log.State().queriesMade);
    EXPECT_EQ(log.State().frames, 0);
    EXPECT_EQ(mAppends, 0);
    for (const fs::path& entry : Tree(mRoot)) EXPECT_TRUE(fs::is_directory(entry)) << entry;
}

TEST_F(PerfLogTest, SwitchChoosesTheFolder)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();

    struct Case {
        const char* what;
        bool fxPerf;
        int marker;     // candidate holding "perf_on", -1 for none
        int wantFolder; // candidate receiving "perf.log", -1 for none
    } cases[] = {
        {"nothing", false, -1, -1},
        {"FX_PERF alone goes to the first candidate", true, -1, 0},
        {"marker in the second candidate wins over FX_PERF", true, 1, 1},
        {"marker alone", false, 1, 1},
        {"marker in the first candidate", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::diagnostics::ResetSharedState();
        const auto candidates = Candidates(true);
        ASSERT_GE(candidates.size(), 2u);
        for (const std::string& folder : candidates) {
            fs::remove(folder + "perf_on");
            fs::remove(folder + "perf.log");
        }
        mEnv.erase("FX_PERF");
        if (c.fxPerf) mEnv["FX_PERF"] = ""; // present with any value, even empty
        if (c.marker >= 0) std::ofstream(candidates[static_cast<size_t>(c.marker)] + "perf_on");

        PerfLog log;
        for (int i = 0; i <= 24; ++i) Frame(log, i * 0.25, i * 0.25 + 0.01);

        EXPECT_EQ(log.State().enabled, c.wantFolder >= 0);
        for (size_t k = 0; k < candidates.size(); ++k) {
            const bool want = static_cast<int>(k) == c.wantFolder;
            EXPECT_EQ(fs::exists(candidates[k] + "perf.log"), want) << candidates[k];
            if (want) {
                EXPECT_EQ(log.State().folder, candidates[k]);
            }
        }
        log.ReleaseGL();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PerfLogTest, LineFormatForAOneFrameWindow)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();
    const auto candidates = Candidates(true);
    mEnv["FX_PERF"] = "1";

    const PluginInfoStruct full = InfoNamed("ABCDEFGHIJKLMNOP"); // 16 characters, no terminator
    const PluginInfoStruct shorter = InfoNamed("Vivor ERA");
    // One frame from 100 s to 105 s: 0.2 fps, 5000 ms of CPU, no GPU result read yet.
    struct Case {
        const PluginInfoStruct* info;
        int width, height;
        float scale;
        const char* want;
    } cases[] = {
        {&full, 1920, 1080, 0.5f,
         "2024-05-06 07:08:09  ABCDEFGHIJKLMNOP   1920x1080  scale  50%    0.2 fps  gpu  -1.00 ms (max   0.00)"
         "  cpu 5000.00 ms (max 5000.00)\n"},
        {&shorter, 320, 180, 1.0f,
         "2024-05-06 07:08:09  Vivor ERA           320x180   scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)"
         "  cpu 5000.00 ms (max 5000.00)\n"},
        {nullptr, 16, 16, 0.25f,
         "2024-05-06 07:08:09                       16x16    scale  25%    0.2 fps  gpu  -1.00 ms (max   0.00)"
         "  cpu 5000.00 ms (max 5000.00)\n"},
    };
    const std::string file = candidates[0] + "perf.log";
    for (const Case& c : cases) {
        fs::remove(file);
        PerfLog log;
        mNow = 100.0;
        log.FrameStart();
        mNow = 105.0;
        log.FrameEnd(c.width, c.height, c.scale, c.info);
        EXPECT_EQ(ReadFile(file), c.want);
        log.ReleaseGL();
    }
}

TEST_F(PerfLogTest, LinesCoverTheTimeSinceThePreviousLine)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();
    const auto candidates = Candidates(true);
    mEnv["FX_PERF"] = "1";
    const PluginInfoStruct info = InfoNamed("Vivor ERA");

    // A frame every 0.25 s, each taking 62.5 ms; all values exact in binary.
    PerfLog log;
    for (int i = 0; i <= 40; ++i) Frame(log, i * 0.25, i * 0.25 + 0.0625, &info);

    // Line 1 at 5.0625 s: 21 frames (0 .. 5.0) in 5.0625 s. Line 2 at 10.0625 s:
    // 20 frames in 5 s. The GPU columns depend on when results arrived.
    const auto lines = Lines(ReadFile(candidates[0] + "perf.log"));
    ASSERT_EQ(lines.size(), 2u);
    const std::string gpu = R"(gpu +(-1\.00|\d+\.\d\d) ms \(max +\d+\.\d\d\))";
    const std::string head = std::string(kStamp) + "  Vivor ERA           320x180   scale 100%  ";
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(head + "  4\\.1 fps  " + gpu + "  cpu 62\\.50 ms \\(max 62\\.50\\)\n")))
        << lines[0];
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(head + "  4\\.0 fps  " + gpu + "  cpu 62\\.50 ms \\(max 62\\.50\\)\n")))
        << lines[1];
    log.ReleaseGL();
}

TEST_F(PerfLogTest, GpuTimeIsCountedOnceResultsArrive)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();
    Candidates(true);
    mEnv["FX_PERF"] = "1";

    // Some GPU work between the two timestamps of each frame.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 64, 64);

    PerfLog log;
    for (int i = 0; i < 3; ++i) {
        mNow = i * 0.1;
        log.FrameStart();
        glClearColor(0.1f * i, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        mNow += 0.01;
        log.FrameEnd(64, 64, 1.0f, nullptr);
        glFinish(); // the test waits so that the next frame start finds the result
    }
    // Frames 0 and 1 were read back by the starts of frames 1 and 2.
    EXPECT_EQ(log.State().gpuSamples, 2);
    EXPECT_GT(log.State().gpuSum, 0.0);
    EXPECT_GE(log.State().gpuSum, log.State().gpuMax);
    EXPECT_GT(log.State().gpuMax, 0.0);
    EXPECT_EQ(log.State().ringPos, 3);

    // Teardown deletes the queries and keeps the ring position.
    const auto queries = log.State().queries;
    EXPECT_TRUE(glIsQuery(queries[0]));
    log.ReleaseGL();
    for (GLuint query : queries) EXPECT_FALSE(glIsQuery(query)) << query;
    EXPECT_FALSE(log.State().queriesMade);
    for (bool pending : log.State().pending) EXPECT_FALSE(pending);
    EXPECT_EQ(log.State().ringPos, 3);
    log.ReleaseGL(); // twice is harmless

    // The next enabled frame makes them again and starts the ring over.
    mNow = 1.0;
    log.FrameStart();
    EXPECT_TRUE(log.State().queriesMade);
    EXPECT_EQ(log.State().ringPos, 0);
    log.FrameEnd(64, 64, 1.0f, nullptr);
    log.ReleaseGL();

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PerfLogTest, RemovingTheMarkerStopsTheLogWithinTwoChecks)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();
    const auto candidates = Candidates(true);
    const std::string marker = candidates[0] + "perf_on";
    std::ofstream(marker).close();

    // A checks at 0, 3, 6; the process refreshes at 0 and 3. B starts at 2.5, after
    // the marker has gone, and still sees the state refreshed at 0 until its next check.
    PerfLog a, b;
    Frame(a, 0.0, 0.01);
    ASSERT_TRUE(a.State().enabled);
    fs::remove(marker);
    const double removed = 0.5;
    for (double t = removed; t <= removed + 6.0; t += 0.5) {
        Frame(a, t, t + 0.01);
        if (t >= 2.5) Frame(b, t, t + 0.01);
        if (t < 3.0) {
            EXPECT_TRUE(a.State().enabled) << t;
        }
        if (t == 2.5) {
            EXPECT_TRUE(b.State().enabled) << "the process-wide state is refreshed at most every 3 s";
        }
    }
    EXPECT_FALSE(a.State().enabled);
    EXPECT_FALSE(b.State().enabled);
    // The window that was cut short wrote nothing.
    EXPECT_FALSE(fs::exists(candidates[0] + "perf.log"));
    EXPECT_EQ(mAppends, 0);
    a.ReleaseGL();
    b.ReleaseGL();
}

TEST_F(PerfLogTest, ClockJumpForcesARefresh)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();

    // The process refreshes at 1000 (next at 1003); then the marker goes and a new
    // instance starts at `later`. The cached state is used unless the refresh time
    // lies more than 10 s ahead.
    struct Case {
        double later;
        bool wantEnabled;
    } cases[] = {{995.0, true}, {992.9, false}, {0.0, false}, {1003.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        fx::diagnostics::ResetSharedState();
        const auto candidates = Candidates(true);
        const std::string marker = candidates[1] + "perf_on";
        std::ofstream(marker).close();
        PerfLog first, second;
        Frame(first, 1000.0, 1000.01);
        ASSERT_TRUE(first.State().enabled);
        fs::remove(marker);
        Frame(second, c.later, c.later + 0.01);
        EXPECT_EQ(second.State().enabled, c.wantEnabled);
        first.ReleaseGL();
        second.ReleaseGL();
    }
}

TEST_F(PerfLogTest, MissingLogFolderDropsTheLineAndCreatesNothing)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();
    Candidates(false); // the folders do not exist
    mEnv["FX_PERF"] = "1";

    PerfLog log;
    for (int i = 0; i <= 21; ++i) Frame(log, i * 0.25, i * 0.25 + 0.01);

    EXPECT_EQ(mAppends, 1); // attempted at 5.01 s, then dropped
    EXPECT_TRUE(Tree(mRoot).empty());
    // The window restarted anyway: the frame at 5.25 belongs to the new one.
    EXPECT_EQ(log.State().windowStart, 5.01);
    EXPECT_EQ(log.State().frames, 1);
    log.ReleaseGL();
}

TEST_F(PerfLogTest, NoCandidateWritesBareFileName)
{
    // FX_PERF with no candidate: the path is the bare "perf.log".
    mEnv.erase("HOME");
    mDocuments.clear();
    mEnv["FX_PERF"] = "1";
    std::vector<std::string> paths;
    fx::diagnostics::Hooks().appendToFile = [&](const std::string& path, const std::string&) {
        paths.push_back(path);
        return false;
    };
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();
    PerfLog log;
    Frame(log, 0.0, 0.01);
    Frame(log, 5.0, 5.01);
    EXPECT_EQ(paths, std::vector<std::string>{"perf.log"});
    log.ReleaseGL();
}

TEST_F(PerfLogTest, CandidateListIsKeptAndDocumentsLookedUpOnce)
{
    mEnv.erase("HOME");
    mDocuments.clear();
    EXPECT_TRUE(fx::diagnostics::CandidateFolders().empty());

    // An empty list is built again at the next use; the documents lookup is not repeated.
    mDocuments = (mRoot / "docs").string();
    mEnv["HOME"] = (mRoot / "home").string();
    const auto rebuilt = fx::diagnostics::CandidateFolders();
    EXPECT_EQ(rebuilt, platform::DiagnosticsFolderCandidates("", fx::diagnostics::Hooks().getEnv));
    EXPECT_FALSE(rebuilt.empty());

    // A non-empty list is kept for the life of the process.
    mEnv["HOME"] = "/elsewhere";
    EXPECT_EQ(fx::diagnostics::CandidateFolders(), rebuilt);
    EXPECT_EQ(mDocumentsLookups, 1);
}

} // namespace
