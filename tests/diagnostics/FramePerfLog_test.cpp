// The performance log as the frame drives it: the real effect rendered through plugMain
// while the test owns the clock and the environment. The line must carry the plugin's
// name, the host's viewport and the render scale the frame used.
#include "LinkedPluginTest.h"
#include "fx/diagnostics/DiagnosticsHooks.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

namespace fs = std::filesystem;
using fx::diagnostics::DiagnosticsHooks;
using testsupport::HostFramebuffer;
using testsupport::HostTexture;

// Renders real plugin instances on a clock that moves only when a test moves it, then reads the
// log file or probes GL query names to see what the performance log did. SetUp makes a private
// folder tree, Hooks points HOME at it, and RenderSeconds advances mNow before each frame, so log
// windows pass without waiting. The hooks read mNow through the fixture, so they must be
// uninstalled before the fixture goes, which the ScopedHooks local to each test ensures.
class FramePerfLog : public testsupport::LinkedPluginTest {
protected:
    void SetUp() override
    {
        LinkedPluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mFolder = fs::temp_directory_path() / ("vivor-frame-perf-" + std::to_string(::getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder / "Documents" / "VexaFX");
    }

    void TearDown() override
    {
        LinkedPluginTest::TearDown();
        // mFolder is still empty when SetUp returned early, and then there is nothing to remove.
        if (!mFolder.empty()) fs::remove_all(mFolder);
    }

    // Clock and environment of the test; files are real, under a private folder.
    DiagnosticsHooks Hooks(bool perfSwitch)
    {
        DiagnosticsHooks hooks = fx::diagnostics::DefaultHooks();
        hooks.monotonicSeconds = [this] { return mNow; };
        const std::string home = mFolder.string();
        hooks.getEnv = [home, perfSwitch](const std::string& name) -> std::optional<std::string> {
            if (name == "HOME") return home;
            if (name == "FX_PERF" && perfSwitch) return std::string("1");
            return std::nullopt;
        };
        // With no documents folder the log's path comes from HOME, which is why SetUp creates
        // Documents/VexaFX under mFolder.
        hooks.documentsFolder = [] { return std::string(); };
        hooks.localTimestamp = [] { return std::string("2026-01-02 03:04:05"); };
        return hooks;
    }

    std::string LogText() const
    {
        std::ifstream in(mFolder / "Documents" / "VexaFX" / "perf.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Frames one second apart on the test's clock.
    void RenderSeconds(void* fx, int seconds, const HostTexture& input, const HostFramebuffer& output)
    {
        for (int i = 0; i < seconds; ++i) {
            // The clock stands still inside a frame. From 100, six calls give frames at 101 to
            // 106: the first opens the window and the last completes its 5 s.
            mNow += 1.0;
            ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        }
    }

    fs::path mFolder;
    double mNow = 100.0;
};

TEST_F(FramePerfLog, WritesTheFramesViewportScaleAndName)
{
    struct Case {
        float renderScale; // Render_Scale option index
        const char* scaleText;
    } const kCases[] = {{1.0f, "scale 100%"}, {3.0f, "scale  50%"}};

    for (const Case& c : kCases) {
        fx::diagnostics::ScopedHooks hooks(Hooks(true));
        void* fx = Instantiate(480, 16); // keeps the analysis field small
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", c.renderScale), FF_SUCCESS);
        HostTexture input = HostTexture::Rgba8Solid(64, 36, 90, 120, 60, 255);
        HostFramebuffer output(64, 36);
        // Both cases log to the same path, so the earlier case's line has to go before this one's
        // are counted.
        fs::remove(mFolder / "Documents" / "VexaFX" / "perf.log");

        RenderSeconds(fx, 6, input, output);
        const std::string log = LogText();
        // The name is padded to 16 characters and two spaces follow, hence nine spaces after the
        // nine characters of "Vivor ERA".
        EXPECT_NE(log.find("2026-01-02 03:04:05  Vivor ERA         "), std::string::npos) << log;
        EXPECT_NE(log.find("   64x36    " + std::string(c.scaleText)), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        Deinstantiate(fx);
    }
}

TEST_F(FramePerfLog, SwitchedOffTouchesNoFileAndMakesNoQuery)
{
    fx::diagnostics::ScopedHooks hooks(Hooks(false));
    void* fx = Instantiate(480, 16);
    ASSERT_NE(fx, nullptr);
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 90, 120, 60, 255);
    HostFramebuffer output(64, 36);

    GLuint before = 0;
    // This name stays allocated while the frames run, and the check counts on names being handed
    // out in sequence: with before at 5, after must be 6, while four queries made by the frames
    // would push it to 10.
    glGenQueries(1, &before);
    RenderSeconds(fx, 12, input, output);
    GLuint after = 0;
    glGenQueries(1, &after);
    glDeleteQueries(1, &before);
    glDeleteQueries(1, &after);

    EXPECT_EQ(after, before + 1) << "the frame made query objects while the log was off";
    EXPECT_FALSE(fs::exists(mFolder / "Documents" / "VexaFX" / "perf.log"));
}

TEST_F(FramePerfLog, TeardownDeletesTheLogsQueries)
{
    fx::diagnostics::ScopedHooks hooks(Hooks(true));
    GLuint first = 0;
    // Freed at once, this name marks where the instance's queries may begin; the scan at the end
    // covers 64 names from here.
    glGenQueries(1, &first);
    glDeleteQueries(1, &first);

    void* fx = Instantiate(480, 16);
    ASSERT_NE(fx, nullptr);
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 90, 120, 60, 255);
    HostFramebuffer output(64, 36);
    // glIsQuery is false for a name that was generated but never used, so frames have to run
    // before teardown for the scan to tell anything.
    RenderSeconds(fx, 2, input, output);
    Deinstantiate(fx);

    for (GLuint name = first; name < first + 64; ++name)
        EXPECT_FALSE(glIsQuery(name)) << "query " << name << " outlived its instance";
}

} // namespace
