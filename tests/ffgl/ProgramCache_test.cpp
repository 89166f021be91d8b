// GL program and resource lifetime: the process-wide ProgramCache seen through the
// program object, and through plugMain with a test-only effect. Instances in one
// context link each program once, contexts never share, the last user deletes, a
// source that does not compile fails instantiate cleanly, and repeated instance
// cycles leave no GL object behind.
#include "ExpectSameObjects.h"
#include "ProbeTest.h"
#include "ffgl/FFGLShader.h"
#include "ffgl/ProgramCache.h"
#include "fx/SharedTargetPool.h"

#include <set>

using probe::ProbeTest;
using testsupport::EglContext;
using testsupport::ExpectSameObjects;
using testsupport::HostFramebuffer;
using testsupport::HostTexture;
using testsupport::LiveObjects;

namespace {

// The count spans the whole process and all contexts, so the tests compare it with a baseline
// taken at their start and do not expect absolute numbers.
size_t CacheEntries() { return ffglex::ProgramCache::Instance().EntryCount(); }

constexpr char kVertex[] = R"glsl(#version 410 core
layout( location = 0 ) in vec4 vPosition;
void main() { gl_Position = vPosition; }
)glsl";

// Differs from kFragmentB in the colour constant alone, which is enough to make them two programs.
constexpr char kFragmentA[] = R"glsl(#version 410 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
)glsl";

constexpr char kFragmentB[] = R"glsl(#version 410 core
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }
)glsl";

// Well-formed apart from an undeclared identifier, so the failure comes from the GLSL compiler and
// not from a check on empty input.
constexpr char kFragmentBroken[] = R"glsl(#version 410 core
out vec4 fragColor;
void main() { fragColor = vec4(undeclaredThing); }
)glsl";

} // namespace

// [SECTION] The program object and the cache, directly

class ProgramObject : public ::testing::Test {
protected:
    // The order matters: the entry points are loaded with a context current, and no GL call may
    // come before that. The skip leaves the test body unrun.
    void SetUp() override
    {
        if (!mContext.create()) GTEST_SKIP() << "no headless GL context: " << mContext.error();
        ASSERT_TRUE(mContext.makeCurrent());
        ASSERT_TRUE(testsupport::loadGlEntryPoints());
        mBaseline = CacheEntries();
    }

    void TearDown() override
    {
        // TearDown runs even after SetUp skipped, and then there is no context to check or
        // destroy.
        if (!mContext) return;
        // A test may have switched to another context, while glGetError reports on whichever one
        // is current.
        mContext.makeCurrent();
        EXPECT_EQ(CacheEntries(), mBaseline) << "every entry released";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        mContext.destroy();
    }

    EglContext mContext;
    size_t mBaseline = 0;
};

TEST_F(ProgramObject, KeyJoinsSourcesAndVaryingsWithSeparators)
{
    // Each stage ends with \x01 and each varying with \x02. The expected literals are split
    // because a hex escape swallows all hex digits after it: "\x01f" would be the single character
    // 0x1f, and a and b are hex digits too.
    EXPECT_EQ(ffglex::ProgramCache::MakeKey("v", "g", "f", {"a", "b"}),
              std::string("v\x01g\x01"
                          "f\x01"
                          "a\x02"
                          "b\x02"));
    // An absent geometry stage still leaves its separator, hence two in a row.
    EXPECT_EQ(ffglex::ProgramCache::MakeKey("v", "", "f", {}),
              std::string("v\x01\x01"
                          "f\x01"));
    // Moving text between stages changes the key.
    EXPECT_NE(ffglex::ProgramCache::MakeKey("vf", "", "", {}), ffglex::ProgramCache::MakeKey("v", "", "f", {}));
}

// The entry counts its users. The third argument to Compile differs between a and b, yet they
// share a program, so it is not part of the key.
TEST_F(ProgramObject, IdenticalSourcesShareOneProgramUntilTheLastRelease)
{
    ffglex::FFGLShader a, b, c;
    ASSERT_TRUE(a.Compile(kVertex, kFragmentA, "a"));
    EXPECT_EQ(CacheEntries(), mBaseline + 1);
    ASSERT_TRUE(b.Compile(kVertex, kFragmentA, "b"));
    EXPECT_EQ(CacheEntries(), mBaseline + 1);
    EXPECT_EQ(b.GetGLID(), a.GetGLID());
    ASSERT_TRUE(c.Compile(kVertex, kFragmentB, "c"));
    EXPECT_EQ(CacheEntries(), mBaseline + 2);
    EXPECT_NE(c.GetGLID(), a.GetGLID());

    const GLuint shared = a.GetGLID();
    a.FreeGLResources();
    EXPECT_FALSE(a.IsReady());
    // b still uses the program, so releasing a must neither delete it nor drop its entry.
    EXPECT_TRUE(glIsProgram(shared));
    EXPECT_EQ(CacheEntries(), mBaseline + 2);
    b.FreeGLResources();
    EXPECT_FALSE(glIsProgram(shared));
    EXPECT_EQ(CacheEntries(), mBaseline + 1);
    c.FreeGLResources();
}

TEST_F(ProgramObject, RecompilingReleasesTheEarlierProgram)
{
    ffglex::FFGLShader a;
    ASSERT_TRUE(a.Compile(kVertex, kFragmentA));
    const GLuint first = a.GetGLID();
    ASSERT_TRUE(a.Compile(kVertex, kFragmentB));
    // a was the sole user, so recompiling drops the old entry and adds one, and the count stays at
    // one above the baseline.
    EXPECT_FALSE(glIsProgram(first));
    EXPECT_EQ(CacheEntries(), mBaseline + 1);
    a.FreeGLResources();
}

// The same two sources give two entries, because a program name has meaning just within its own
// context. glIsProgram asks the current context, so each check is made with the owner current.
TEST_F(ProgramObject, ContextsNeverShareAProgram)
{
    EglContext other;
    ASSERT_TRUE(other.create()) << other.error();
    ffglex::FFGLShader here, there;
    ASSERT_TRUE(here.Compile(kVertex, kFragmentA));
    ASSERT_TRUE(other.makeCurrent());
    ASSERT_TRUE(there.Compile(kVertex, kFragmentA));
    EXPECT_EQ(CacheEntries(), mBaseline + 2);
    EXPECT_TRUE(glIsProgram(there.GetGLID()));
    there.FreeGLResources();
    EXPECT_EQ(CacheEntries(), mBaseline + 1);
    // Switching back must come before here is released: from the other context, its program could
    // not be deleted.
    ASSERT_TRUE(mContext.makeCurrent());
    EXPECT_TRUE(glIsProgram(here.GetGLID()));
    here.FreeGLResources();
}

TEST_F(ProgramObject, ReleaseFromAnotherContextLeavesThisContextsProgramAlone)
{
    EglContext other;
    ASSERT_TRUE(other.create()) << other.error();
    ffglex::FFGLShader here, there;
    ASSERT_TRUE(other.makeCurrent());
    ASSERT_TRUE(there.Compile(kVertex, kFragmentA));
    ASSERT_TRUE(mContext.makeCurrent());
    ASSERT_TRUE(here.Compile(kVertex, kFragmentB));
    // Two fresh contexts hand out the same numbers: both programs carry one name.
    EXPECT_EQ(here.GetGLID(), there.GetGLID());

    there.FreeGLResources(); // its entry goes, but its name means another program here
    EXPECT_EQ(CacheEntries(), mBaseline + 1);
    EXPECT_TRUE(glIsProgram(here.GetGLID()));
    here.FreeGLResources();
}

TEST_F(ProgramObject, FailedCompileLeavesNothing)
{
    // The object scan complements the entry count: it also catches shaders or programs that were
    // created and then left over without ever reaching the cache.
    const LiveObjects before = LiveObjects::Scan();
    ffglex::FFGLShader broken;
    EXPECT_FALSE(broken.Compile(kVertex, kFragmentBroken, "broken"));
    EXPECT_FALSE(broken.IsReady());
    EXPECT_FALSE(broken.Compile(kVertex, "", "empty fragment"));
    EXPECT_FALSE(broken.Compile("", kFragmentA, "empty vertex"));
    EXPECT_FALSE(broken.Compile("#version 410 core\nvoid main() { nonsense }", kFragmentA, "broken vertex"));
    EXPECT_EQ(CacheEntries(), mBaseline);
    ExpectSameObjects(before, LiveObjects::Scan());
    // Releasing an object that holds no program must be harmless; TearDown checks the count and
    // the GL error state afterwards.
    broken.FreeGLResources();
}

// A failed recompile does not fall back on the earlier program. The object ends up not ready, and
// since it was the sole user, the old program and its entry are gone.
TEST_F(ProgramObject, FailedCompileReleasesWhatTheObjectHeldBefore)
{
    ffglex::FFGLShader a;
    ASSERT_TRUE(a.Compile(kVertex, kFragmentA));
    const GLuint first = a.GetGLID();
    EXPECT_FALSE(a.Compile(kVertex, kFragmentBroken));
    EXPECT_FALSE(a.IsReady());
    EXPECT_FALSE(glIsProgram(first));
    EXPECT_EQ(CacheEntries(), mBaseline);
}

TEST_F(ProgramObject, ProgramThatGlNoLongerKnowsIsNotReused)
{
    ffglex::FFGLShader a, b;
    ASSERT_TRUE(a.Compile(kVertex, kFragmentA));
    // Deleting behind the cache's back leaves an entry whose number GL no longer knows. The next
    // Compile of the same sources has to notice this and link afresh.
    glDeleteProgram(a.GetGLID()); // as if the context had lost it
    ASSERT_TRUE(b.Compile(kVertex, kFragmentA));
    EXPECT_NE(b.GetGLID(), a.GetGLID());
    EXPECT_TRUE(glIsProgram(b.GetGLID()));
    // a still holds the dead entry, so it is counted beside b's new one.
    EXPECT_EQ(CacheEntries(), mBaseline + 2);
    // Both entries come from the same sources, so this release must find a's own entry and leave
    // b's program alive.
    a.FreeGLResources();
    EXPECT_TRUE(glIsProgram(b.GetGLID()));
    b.FreeGLResources();
}

TEST_F(ProgramObject, UniformSettersReachTheirUniformsPastTheListLimit)
{
    // 25 uniforms: more than the plain list holds, so the cache switches to hashing.
    constexpr int kCount = 25;
    std::string fragment = "#version 410 core\nout vec4 fragColor;\n";
    for (int i = 0; i < kCount; ++i) fragment += "uniform float u" + std::to_string(i) + ";\n";
    // Summing all the uniforms keeps them active. The linker may drop an unused one, which would
    // then have no location to set or read back.
    fragment += "void main() { fragColor = vec4(0.0";
    for (int i = 0; i < kCount; ++i) fragment += " + u" + std::to_string(i);
    fragment += "); }\n";

    ffglex::FFGLShader program;
    ASSERT_TRUE(program.Compile(kVertex, fragment));
    glUseProgram(program.GetGLID());
    // Values run 0.5, 1.5, 2.5 and so on, so two mixed-up locations would show. The name pointers
    // belong to temporaries that die with the statement, so a cache must work from the text, not
    // the address.
    for (int i = 0; i < kCount; ++i) program.Set(("u" + std::to_string(i)).c_str(), 0.5f + static_cast<float>(i));
    // An undeclared name has location -1, which glUniform ignores without raising an error.
    program.Set("notDeclared", 3.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Every name, the undeclared one included, was looked up once.
    const auto lookups = ffglex::UniformLocationCache::LookupCount();
    // The repeat must add no lookups, which for notDeclared means that the miss was remembered
    // too.
    for (int i = 0; i < kCount; ++i) program.Set(("u" + std::to_string(i)).c_str(), 0.5f + static_cast<float>(i));
    program.Set("notDeclared", 3.0f);
    EXPECT_EQ(ffglex::UniformLocationCache::LookupCount(), lookups);

    for (int i = 0; i < kCount; ++i) {
        const std::string name = "u" + std::to_string(i);
        GLfloat value = -1.0f;
        // Reads back through a location asked directly from GL, so a wrong cached location cannot
        // hide itself.
        glGetUniformfv(program.GetGLID(), glGetUniformLocation(program.GetGLID(), name.c_str()), &value);
        EXPECT_EQ(value, 0.5f + static_cast<float>(i)) << name;
    }
    // glDeleteProgram merely marks a program that is still current, so it is unbound before the
    // release.
    glUseProgram(0);
    program.FreeGLResources();
}

// [SECTION] Through plugMain

class ProgramLifetime : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function alone, so it
        // has to be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // Set before any instance is made, since the recipe is read during instantiation; the base
        // TearDown restores the default.
        probe::NextRecipe().body = probe::kConstantBody;
        mBaselineEntries = CacheEntries();
    }

    // The constant body's colour reached the host: the instance renders.
    void ExpectRendersConstant(void* instance)
    {
        HostFramebuffer output(kWidth, kHeight, true);
        output.Clear(0, 0, 0, 0);
        ASSERT_EQ(host->Process(instance, input(), output), FF_SUCCESS);
        // Within one step of 8 bits: a reduced render scale draws through an RGBA8 target.
        const Texel t = At(output.ReadFloat(), kWidth, kWidth / 2, kHeight / 2);
        // In 8 bits 0.25 becomes 64/255, about 0.251, well inside the tolerance. Alpha 1.0 is
        // exact in both formats and is compared exactly.
        EXPECT_NEAR(t.r, 0.25f, 1.0f / 255.0f);
        EXPECT_NEAR(t.g, 0.5f, 1.0f / 255.0f);
        EXPECT_NEAR(t.b, 0.75f, 1.0f / 255.0f);
        EXPECT_EQ(t.a, 1.0f);
    }

    size_t mBaselineEntries = 0;
};

TEST_F(ProgramLifetime, InstancesOfOneContextLinkEachProgramOnce)
{
    input(); // host resources exist before the baseline
    const LiveObjects before = LiveObjects::Scan();

    void* a = InstantiateFast();
    ASSERT_NE(a, nullptr);
    ExpectRendersConstant(a);
    const size_t entries = CacheEntries();
    const std::set<GLuint> programs = LiveObjects::Scan().programs;
    ASSERT_GT(entries, mBaselineEntries);
    EXPECT_EQ(programs.size() - before.programs.size(), entries - mBaselineEntries) << "one program per entry";

    void* b = InstantiateFast();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CacheEntries(), entries) << "the second instance linked a program";
    ExpectRendersConstant(b);
    EXPECT_EQ(CacheEntries(), entries);
    // Compares the sets of names, not just their sizes, so deleting and relinking a program would
    // normally show.
    EXPECT_EQ(LiveObjects::Scan().programs, programs);

    // The instance that linked the programs goes first. They must outlive it, because b still
    // draws with them.
    Deinstantiate(a);
    EXPECT_EQ(CacheEntries(), entries);
    EXPECT_EQ(LiveObjects::Scan().programs, programs);
    ExpectRendersConstant(b);

    Deinstantiate(b);
    EXPECT_EQ(CacheEntries(), mBaselineEntries);
    ExpectSameObjects(before, LiveObjects::Scan());
}

TEST_F(ProgramLifetime, AnotherContextGetsItsOwnPrograms)
{
    void* a = InstantiateFast();
    ASSERT_NE(a, nullptr);
    // What one instance needs in one context, used as the unit for the counts below.
    const size_t perContext = CacheEntries() - mBaselineEntries;
    ASSERT_GT(perContext, 0u);

    EglContext other;
    ASSERT_TRUE(other.create()) << other.error();
    ASSERT_TRUE(other.makeCurrent());
    {
        const LiveObjects before = LiveObjects::Scan();
        // Made and released while the other context is current, because that is where c's GL
        // objects live.
        void* c = host->Instantiate(480, 16);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(CacheEntries(), mBaselineEntries + 2 * perContext);
        // The enclosing block ends before the fixture's context returns, so texture and output go
        // out of scope while their own context is current.
        HostTexture texture = HostTexture::Rgba8Solid(kWidth, kHeight, 40, 80, 120, 255);
        HostFramebuffer output(kWidth, kHeight, true);
        EXPECT_EQ(host->Process(c, texture, output), FF_SUCCESS);
        const Texel t = At(output.ReadFloat(), kWidth, 3, 3);
        EXPECT_EQ(t.g, 0.5f);
        EXPECT_EQ(host->Deinstantiate(c), FF_SUCCESS);
        EXPECT_EQ(CacheEntries(), mBaselineEntries + perContext);
        // texture and output are still alive here; compare programs only.
        EXPECT_EQ(LiveObjects::Scan().programs, before.programs);
    }
    ASSERT_TRUE(Context().makeCurrent());
    ExpectRendersConstant(a);
}

TEST_F(ProgramLifetime, SourceThatDoesNotCompileFailsInstantiateAndALaterOneTriesAgain)
{
    input();
    const LiveObjects before = LiveObjects::Scan();
    probe::NextRecipe().body = probe::kTwoMainsBody;
    // The second attempt shows that a failure is neither cached nor leaves anything behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        FFGLViewportStruct viewport{0, 0, 480, 16};
        FFMixed in;
        in.PointerValue = &viewport;
        // Calls the host directly to see the raw answer: the 32-bit failure code widened with
        // zeros to pointer size, not a null pointer.
        EXPECT_EQ(host->Call(FF_INSTANTIATE_GL, in).PointerValue, reinterpret_cast<void*>(uintptr_t{0xFFFFFFFFu}));
        EXPECT_EQ(CacheEntries(), mBaselineEntries);
        ExpectSameObjects(before, LiveObjects::Scan());
    }
    probe::NextRecipe().body = probe::kConstantBody;
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ExpectRendersConstant(fx);
}

TEST_F(ProgramLifetime, PassProgramFailureReleasesTheProgramsBeforeIt)
{
    // Effect memory without fxState: the main program and the first pass programs link,
    // the state program does not.
    input();
    const LiveObjects before = LiveObjects::Scan();
    probe::NextRecipe().enableState = true;
    EXPECT_EQ(InstantiateFast(), nullptr);
    EXPECT_EQ(CacheEntries(), mBaselineEntries);
    ExpectSameObjects(before, LiveObjects::Scan());

    // enableState is still true, as the recipe persists within a test, so supplying fxState is the
    // sole change that makes this instance succeed.
    probe::NextRecipe().body = "vec4 fxState(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n" +
        std::string(probe::kConstantBody);
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ExpectRendersConstant(fx);
}

TEST_F(ProgramLifetime, RepeatedCyclesLeaveNoGlObjectBehind)
{
    // Each cycle makes an instance, renders a frame in one of several configurations
    // (plain; 50 % render scale with the pooled target and the copy program; motion
    // reveal with its lazily linked program and history targets) and tears it down. A
    // keeper instance that has rendered every configuration holds the shared programs,
    // so that the cycles measure what each instance makes and releases; the keeper's
    // own teardown then has to bring everything back to the start.
    input();
    const LiveObjects before = LiveObjects::Scan();
    const size_t poolBefore = fx::SharedTargetPoolSize();
    // Looked up by name because the probe has parameters of its own, so the indices need not match
    // those of the plugin's table.
    const uint32_t kRenderScale = host->ParameterIndex("Render_Scale");
    const uint32_t kMotionMode = host->ParameterIndex("Motion_Mode");
    ASSERT_LT(kRenderScale, 100u);
    ASSERT_LT(kMotionMode, 100u);

    // Sets both parameters every time, so moving to a new configuration also undoes the previous
    // one: 0 is plain, 1 picks the fourth render scale, 2 turns motion on.
    auto configure = [&](void* instance, int configuration) {
        EXPECT_EQ(host->SetParameter(instance, kRenderScale, configuration == 1 ? 3.0f : 0.0f), FF_SUCCESS);
        EXPECT_EQ(host->SetParameter(instance, kMotionMode, configuration == 2 ? 1.0f : 0.0f), FF_SUCCESS);
    };

    void* keeper = InstantiateFast();
    ASSERT_NE(keeper, nullptr);
    for (int configuration = 0; configuration < 3; ++configuration) {
        configure(keeper, configuration);
        HostFramebuffer output(kWidth, kHeight, true);
        ASSERT_EQ(host->Process(keeper, input(), output), FF_SUCCESS);
    }
    // Taken after the loop, when its output framebuffers are out of scope and do not count towards
    // the snapshot.
    const LiveObjects withKeeper = LiveObjects::Scan();
    const size_t entriesWithKeeper = CacheEntries();

    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        void* fx = host->Instantiate(480, 16);
        ASSERT_NE(fx, nullptr);
        // cycle % 3 rotates through the configurations, giving 17, 17 and 16 runs over the 50
        // cycles.
        configure(fx, cycle % 3);
        HostFramebuffer output(kWidth, kHeight, true);
        ASSERT_EQ(host->Process(fx, input(), output), FF_SUCCESS);
        ASSERT_EQ(host->Deinstantiate(fx), FF_SUCCESS);
    }
    EXPECT_EQ(CacheEntries(), entriesWithKeeper);
    ExpectSameObjects(withKeeper, LiveObjects::Scan());

    Deinstantiate(keeper);
    EXPECT_EQ(CacheEntries(), mBaselineEntries);
    // The pooled target is shared between instances, so the pool shrinks back once the last user
    // is gone; the final loop repeats this check without a keeper.
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);
    ExpectSameObjects(before, LiveObjects::Scan());

    // A few cycles without a keeper: every program is linked and deleted each time.
    for (int cycle = 0; cycle < 3; ++cycle) {
        void* fx = host->Instantiate(480, 16);
        ASSERT_NE(fx, nullptr);
        configure(fx, cycle);
        HostFramebuffer output(kWidth, kHeight, true);
        ASSERT_EQ(host->Process(fx, input(), output), FF_SUCCESS);
        ASSERT_EQ(host->Deinstantiate(fx), FF_SUCCESS);
    }
    EXPECT_EQ(CacheEntries(), mBaselineEntries);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);
    ExpectSameObjects(before, LiveObjects::Scan());
}
