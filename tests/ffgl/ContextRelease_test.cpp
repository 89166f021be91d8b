// GL objects are released in the context that made them. A host that tears an instance
// down with another (unshared) context current must lose nothing of that context, and
// the instance's own objects go as soon as their context is current in a later call.
#include "LinkedPluginTest.h"
#include "ExpectSameObjects.h"
#include "ffgl/ContextRelease.h"
#include "fx/diagnostics/DiagnosticsHooks.h"

#include <optional>
#include <vector>

using namespace testsupport;

namespace {

class ContextRelease : public LinkedPluginTest {
protected:
    void SetUp() override
    {
        LinkedPluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(mOther.create()) << mOther.error();
        mInput = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    }

    void TearDown() override
    {
        ASSERT_TRUE(Context().makeCurrent());
        LinkedPluginTest::TearDown();
        mInput = HostTexture();
        mOther.destroy();
        ASSERT_TRUE(Context().makeCurrent());
    }

    // An instance that has made everything it can: field targets, the pooled scaled
    // target (Render Scale 50 %), the reveal history, the performance log's queries and
    // the debris layer (its programs, targets, tile vertex array and pooled capture).
    void* RenderedInstance()
    {
        void* fx = Instantiate(480, 16);
        EXPECT_NE(fx, nullptr);
        if (!fx) return nullptr;
        EXPECT_EQ(host->SetParameter(fx, "Render_Scale", 3.0f), FF_SUCCESS);
        EXPECT_EQ(host->SetParameter(fx, "Motion_Mode", 1.0f), FF_SUCCESS);
        EXPECT_EQ(host->SetParameter(fx, "Material", 2.0f), FF_SUCCESS); // "Fragment"
        HostFramebuffer output(64, 36);
        for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(host->Process(fx, mInput, output), FF_SUCCESS);
        return fx;
    }

    // The performance log on, with no file ever written.
    static fx::diagnostics::DiagnosticsHooks PerfLogOn()
    {
        fx::diagnostics::DiagnosticsHooks hooks = fx::diagnostics::DefaultHooks();
        hooks.getEnv = [](const std::string& name) -> std::optional<std::string> {
            if (name == "FX_PERF") return std::string("1");
            return std::nullopt;
        };
        hooks.documentsFolder = [] { return std::string(); };
        hooks.appendToFile = [](const std::string&, const std::string&) { return false; };
        return hooks;
    }

    EglContext mOther;
    HostTexture mInput;
};

TEST_F(ContextRelease, TeardownWithAnotherContextCurrentTouchesNothingThere)
{
    fx::diagnostics::ScopedHooks perf(PerfLogOn());
    const LiveObjects before = LiveObjects::Scan();
    void* fx = RenderedInstance();
    ASSERT_NE(fx, nullptr);

    // The host's other context holds objects whose names collide with the instance's.
    ASSERT_TRUE(mOther.makeCurrent());
    std::vector<GLuint> textures(200), framebuffers(40), vertexArrays(8);
    glGenTextures(200, textures.data());
    glGenFramebuffers(40, framebuffers.data());
    glGenVertexArrays(8, vertexArrays.data());
    for (GLuint t : textures) glBindTexture(GL_TEXTURE_2D, t);
    for (GLuint f : framebuffers) glBindFramebuffer(GL_FRAMEBUFFER, f);
    for (GLuint v : vertexArrays) glBindVertexArray(v);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    const LiveObjects otherBefore = LiveObjects::Scan();
    ASSERT_EQ(otherBefore.textures.size(), 200u);
    ASSERT_EQ(otherBefore.vertexArrays.size(), 8u);

    Deinstantiate(fx);
    {
        SCOPED_TRACE("the other context after the teardown");
        ExpectSameObjects(otherBefore, LiveObjects::Scan());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_GT(ffglex::KeptNameCount(), 0u) << "the instance's objects wait for their context";

    // The next call with the instance's context current deletes them there.
    ASSERT_TRUE(Context().makeCurrent());
    EXPECT_EQ(host->Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(ffglex::KeptNameCount(), 0u);
    {
        SCOPED_TRACE("the instance's own context");
        ExpectSameObjects(before, LiveObjects::Scan());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    ASSERT_TRUE(mOther.makeCurrent());
    ExpectSameObjects(otherBefore, LiveObjects::Scan());
    glDeleteTextures(200, textures.data());
    glDeleteFramebuffers(40, framebuffers.data());
    glDeleteVertexArrays(8, vertexArrays.data());
}

TEST_F(ContextRelease, KeptObjectsGoAtTheNextFrameInTheirContext)
{
    void* survivor = RenderedInstance();
    ASSERT_NE(survivor, nullptr);
    HostFramebuffer output(64, 36);
    EXPECT_EQ(host->Process(survivor, mInput, output), FF_SUCCESS);
    const LiveObjects before = LiveObjects::Scan();

    void* fx = RenderedInstance();
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(mOther.makeCurrent());
    Deinstantiate(fx);
    ASSERT_TRUE(Context().makeCurrent());

    EXPECT_EQ(host->Process(survivor, mInput, output), FF_SUCCESS);
    EXPECT_EQ(ffglex::KeptNameCount(), 0u);
    ExpectSameObjects(before, LiveObjects::Scan());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ContextRelease, TeardownWithNoContextCurrentKeepsEverythingForLater)
{
    const LiveObjects before = LiveObjects::Scan();
    void* fx = RenderedInstance();
    ASSERT_NE(fx, nullptr);
    EglContext::releaseCurrent();
    Deinstantiate(fx);
    EXPECT_GT(ffglex::KeptNameCount(), 0u);

    // A new instance in the context first clears what was kept for it.
    ASSERT_TRUE(Context().makeCurrent());
    void* next = Instantiate(480, 16);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ffglex::KeptNameCount(), 0u);
    Deinstantiate(next);
    ExpectSameObjects(before, LiveObjects::Scan());
}

} // namespace
