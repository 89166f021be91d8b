// The pass-time printout as the frame drives it (this program runs with FX_PASS_TIMES
// set, so the process's timer is on): one line every 30 frames with nine sections; the
// person matte's time under its own name.
#include "LinkedPluginTest.h"
#include "fx/diagnostics/DiagnosticsHooks.h"
#include "fx/diagnostics/PassTimer.h"

#include <regex>
#include <string>
#include <vector>

namespace {

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

class FramePassTimes : public testsupport::LinkedPluginTest { };

TEST_F(FramePassTimes, PrintsEveryThirtiethFrameWithNineSections)
{
    ASSERT_TRUE(fx::diagnostics::PassTimer::Instance().State().enabled) << "FX_PASS_TIMES was not set at load";

    std::vector<std::string> lines;
    fx::diagnostics::DiagnosticsHooks hooks = fx::diagnostics::DefaultHooks();
    hooks.writeStderr = [&lines](const std::string& text) { lines.push_back(text); };
    fx::diagnostics::ScopedHooks scoped(hooks);

    void* fx = Instantiate(480, 16);
    ASSERT_NE(fx, nullptr);
    HostTexture input = HostTexture::Rgba8Solid(32, 18, 90, 120, 60, 255);
    HostFramebuffer output(32, 18);

    // A failed frame never reaches the timer, so it is not counted.
    FFGLTextureStruct missing{};
    EXPECT_EQ(host->Process(fx, missing, output), FF_FAIL);

    const std::regex line("passes ms: stab [0-9.]+ matte [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ main [0-9.]+ "
                          "blit [0-9.]+ debris [0-9.]+\n");
    const int counted = fx::diagnostics::PassTimer::Instance().State().frameCount;
    const int toNextLine = 30 - counted % 30;
    for (int frame = 1; frame <= toNextLine + 30; ++frame) {
        ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        const size_t expected = frame >= toNextLine + 30 ? 2 : frame >= toNextLine ? 1 : 0;
        ASSERT_EQ(lines.size(), expected) << "after frame " << frame;
    }
    for (const std::string& text : lines) EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// The "matte" section holds the person matte's passes: time in Person (auto) with Scope
// "Person", none where the matte is not made.
TEST_F(FramePassTimes, ThePersonMatteHasASectionOfItsOwn)
{
    std::vector<std::string> lines;
    fx::diagnostics::DiagnosticsHooks hooks = fx::diagnostics::DefaultHooks();
    hooks.writeStderr = [&lines](const std::string& text) { lines.push_back(text); };
    fx::diagnostics::ScopedHooks scoped(hooks);
    const std::regex matte(".* matte ([0-9.]+) fields .*\n");

    struct Case {
        float maskSource, scope;
        bool timed;
    } cases[] = {{2.0f, 1.0f, true}, {2.0f, 0.0f, false}, {0.0f, 1.0f, false}};
    HostTexture input = HostTexture::Rgba8Solid(320, 180, 90, 120, 60, 255);
    HostFramebuffer output(320, 180);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Mask_Source " << c.maskSource << ", Scope " << c.scope);
        void* fx = Instantiate(320, 180);
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(host->SetParameter(fx, "Mask_Source", c.maskSource), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Scope", c.scope), FF_SUCCESS);
        // The next printout covers these frames only.
        const int counted = fx::diagnostics::PassTimer::Instance().State().frameCount;
        for (int frame = 0; frame < 30 - counted % 30; ++frame) ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        lines.clear();
        for (int frame = 0; frame < 30; ++frame) ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        ASSERT_EQ(lines.size(), 1u);
        std::smatch found;
        ASSERT_TRUE(std::regex_match(lines[0], found, matte)) << lines[0];
        if (c.timed)
            EXPECT_GT(std::stod(found[1].str()), 0.0) << lines[0];
        else
            EXPECT_EQ(std::stod(found[1].str()), 0.0) << lines[0];
        Deinstantiate(fx);
    }
}

TEST_F(FramePassTimes, QueriesGoWithTheLastInstanceOfTheirContext)
{
    using fx::diagnostics::PassTimer;
    fx::diagnostics::DiagnosticsHooks hooks = fx::diagnostics::DefaultHooks();
    hooks.writeStderr = [](const std::string&) {};
    fx::diagnostics::ScopedHooks scoped(hooks);

    HostTexture input = HostTexture::Rgba8Solid(32, 18, 90, 120, 60, 255);
    HostFramebuffer output(32, 18);
    void* first = Instantiate(480, 16);
    void* second = Instantiate(480, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(host->Process(first, input, output), FF_SUCCESS);
    ASSERT_EQ(host->Process(second, input, output), FF_SUCCESS);
    const auto queries = PassTimer::Instance().CurrentQueries();
    ASSERT_TRUE(queries.has_value());
    // A query becomes an object when its section is first timed; sections with no work in
    // these frames (the blit, the debris layer) have none yet.
    std::vector<GLuint> made;
    for (GLuint query : queries->queries)
        if (glIsQuery(query)) made.push_back(query);
    EXPECT_GE(made.size(), 6u);

    Deinstantiate(first);
    for (GLuint query : made) EXPECT_TRUE(glIsQuery(query)) << "still in use: " << query;
    Deinstantiate(second);
    EXPECT_FALSE(PassTimer::Instance().CurrentQueries().has_value());
    for (GLuint query : queries->queries) EXPECT_FALSE(glIsQuery(query)) << query;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
