// The pass timer in a headless GL context, its standard-error output captured
// through the diagnostics hooks.
#include "EglContext.h"
#include "fx/diagnostics/DiagnosticsHooks.h"
#include "fx/diagnostics/PassTimer.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using fx::diagnostics::PassTimer;

// Drives pass timers by hand, section by section, and checks what they print and which GL queries
// they hold. SetUp diverts the timer's error output into mPrinted, so a test can count and match
// printed lines. A GL context is made only by a test that asks for one, which lets the other test
// run its timers with none current. The timers under test are local objects, separate from the
// process-wide instance.
class PassTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::diagnostics::DiagnosticsHooks hooks = fx::diagnostics::DefaultHooks();
        hooks.writeStderr = [this](const std::string& text) { mPrinted.push_back(text); };
        mHooks = std::make_unique<fx::diagnostics::ScopedHooks>(hooks);
    }

    // Entry points are loaded last because the loader needs a current context. False tells the
    // caller to skip.
    bool MakeContext()
    {
        if (!mContext.create()) return false;
        mContext.makeCurrent();
        return testsupport::loadGlEntryPoints();
    }

    // Declared before mHooks, so it is destroyed after it: the installed lambda writes into this
    // vector.
    std::vector<std::string> mPrinted;
    std::unique_ptr<fx::diagnostics::ScopedHooks> mHooks;
    testsupport::EglContext mContext;
};

TEST_F(PassTimerTest, PrintsNineSectionsEveryThirtyFrames)
{
    if (!MakeContext()) GTEST_SKIP() << "no EGL context: " << mContext.error();

    // A small offscreen colour target, so the clear in the loop has something to draw into without
    // a window.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 32, 32);

    const std::string number = R"( (\d+\.\d{3}))";
    const std::regex line("passes ms: stab" + number + " matte" + number + " fields" + number + " hist" + number + " pre" + number +
                          " state" + number + " main" + number + " blit" + number + " debris" + number + "\n");

    PassTimer timer(true);
    for (int frame = 1; frame <= 60; ++frame) {
        for (int k = 0; k < fx::diagnostics::kPassSectionCount; ++k) {
            timer.SectionStart(k);
            // Only this section gets GL work; the others are started and left empty, yet must
            // still print a number.
            if (k == fx::diagnostics::kSectionMain) glClear(GL_COLOR_BUFFER_BIT);
        }
        timer.FrameEnd();
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << frame;
        const auto queries = timer.CurrentQueries();
        ASSERT_TRUE(queries.has_value());
        // No section is ended explicitly: the next start or FrameEnd closes it, and -1 means none
        // is open.
        EXPECT_EQ(queries->open, -1);
        for (bool issued : queries->issued) EXPECT_FALSE(issued);

        // Frames 1 to 29 expect no line, 30 to 59 one, and frame 60 the second.
        const size_t wantLines = frame < 30 ? 0 : frame < 60 ? 1 : 2;
        ASSERT_EQ(mPrinted.size(), wantLines) << "frame " << frame;
        if (frame == 30 || frame == 60) {
            EXPECT_TRUE(std::regex_match(mPrinted.back(), line)) << mPrinted.back();
            for (double sum : timer.State().sums) EXPECT_EQ(sum, 0.0) << "sums start again after a printout";
        }
    }
    // Printing clears the sums but not this count, which runs on past 30.
    EXPECT_EQ(timer.State().frameCount, 60);

    // Frames that skip sections read back only what they started.
    timer.SectionStart(fx::diagnostics::kSectionFields);
    timer.SectionStart(fx::diagnostics::kSectionDebris);
    timer.FrameEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Releasing the context's queries deletes them here and now.
    const auto queries = timer.CurrentQueries();
    // Fetched before the release, since afterwards the timer has no ids left to check.
    ASSERT_TRUE(queries.has_value());
    timer.ReleaseContext(mContext.handle());
    EXPECT_FALSE(timer.CurrentQueries().has_value());
    for (GLuint query : queries->queries) EXPECT_FALSE(glIsQuery(query)) << query;

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

TEST_F(PassTimerTest, DisabledOrOutOfRangeDoesNothing)
{
    // No GL context: a disabled timer and an unknown section make no GL call.
    PassTimer disabled(false);
    PassTimer enabled(true);
    for (int frame = 0; frame < 60; ++frame) {
        for (int k = 0; k < fx::diagnostics::kPassSectionCount; ++k) disabled.SectionStart(k);
        disabled.FrameEnd();
        enabled.SectionStart(-1);
        // Valid sections run from 0 to the count minus one, so this is the first index past the
        // end.
        enabled.SectionStart(fx::diagnostics::kPassSectionCount);
    }
    EXPECT_TRUE(disabled.State().contexts.empty());
    EXPECT_EQ(disabled.State().frameCount, 0);
    EXPECT_TRUE(enabled.State().contexts.empty());
    // Sixty frames would have reached two printouts had the disabled timer been counting.
    EXPECT_TRUE(mPrinted.empty());

    // The process's timer took its switch from the environment at load.
    EXPECT_EQ(PassTimer::Instance().State().enabled, platform::GetEnv("FX_PASS_TIMES").has_value());
}

} // namespace
