// The process-wide pool of RGBA8 targets: holders of one size in one context share a
// target, a holder that changes size moves, the last holder frees it, sizes that
// cannot exist leave the holder empty, and contexts never share or delete each
// other's objects.
#include "EglContext.h"
#include "ExpectSameObjects.h"
#include "fx/SharedTargetPool.h"

#include <gtest/gtest.h>

using fx::AcquireSharedTarget;
using fx::ReleaseSharedTarget;
using fx::SharedTargetHolder;
using testsupport::EglContext;

// Gives each test its own GL context plus two baselines, the pool size and the live GL objects,
// which TearDown compares again. A test that forgets to release a holder therefore fails even when
// its own checks pass.
class SharedTargetPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!mContext.create()) GTEST_SKIP() << "no headless GL context: " << mContext.error();
        ASSERT_TRUE(mContext.makeCurrent());
        ASSERT_TRUE(testsupport::loadGlEntryPoints());
        // The pool outlives a single test, so the tests count entries relative to this value
        // instead of assuming that the pool starts at zero.
        mPoolBefore = fx::SharedTargetPoolSize();
        mBefore = testsupport::LiveObjects::Scan();
    }

    void TearDown() override
    {
        // TearDown also runs after GTEST_SKIP in SetUp, when there is no context and no baseline
        // to compare.
        if (!mContext) return;
        // A test may end with a different context current, or with none. The scan and glGetError
        // below both ask the current context, so it has to be this one.
        mContext.makeCurrent();
        EXPECT_EQ(fx::SharedTargetPoolSize(), mPoolBefore) << "every entry released";
        testsupport::ExpectSameObjects(mBefore, testsupport::LiveObjects::Scan());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        mContext.destroy();
    }

    // Size and format of the holder's colour texture as GL reports them.
    static void ExpectTexture(const SharedTargetHolder& holder, int width, int height)
    {
        // An ASSERT here returns from this helper only. The calling test is marked as failed but
        // goes on with its next line.
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(holder->target.Exists());
        GLint w = 0, h = 0, format = 0;
        glBindTexture(GL_TEXTURE_2D, holder->target.Texture());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(format, GL_RGBA8);
        // The entry's own width and height must agree with what GL reports, not just with the size
        // that was asked for.
        EXPECT_EQ(holder->width, width);
        EXPECT_EQ(holder->height, height);
    }

    EglContext mContext;
    size_t mPoolBefore = 0;
    testsupport::LiveObjects mBefore;
};

TEST_F(SharedTargetPool, HoldersOfOneSizeShareOneTarget)
{
    SharedTargetHolder a = nullptr, b = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(a, 64, 36));
    ASSERT_TRUE(AcquireSharedTarget(b, 64, 36));
    EXPECT_EQ(a, b);
    // One reference for each holder, while the pool grows by a single entry.
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(fx::SharedTargetPoolSize(), mPoolBefore + 1);
    ExpectTexture(a, 64, 36);

    // Asking again for the size it holds changes nothing.
    ASSERT_TRUE(AcquireSharedTarget(a, 64, 36));
    EXPECT_EQ(a, b);
    // If the repeated request were counted, this would be 3, and the two releases below would
    // leave the texture alive.
    EXPECT_EQ(a->references, 2);

    // The names are copied now because the releases set the holders to null, and the last one
    // frees the entry they would be read from.
    const GLuint texture = a->target.Texture();
    const GLuint framebuffer = a->target.Framebuffer();
    ReleaseSharedTarget(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b->references, 1);
    EXPECT_TRUE(glIsTexture(texture));
    ReleaseSharedTarget(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
}

TEST_F(SharedTargetPool, HolderThatChangesSizeMovesAndTheOtherKeepsTheOldTarget)
{
    SharedTargetHolder a = nullptr, b = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(a, 64, 36));
    ASSERT_TRUE(AcquireSharedTarget(b, 64, 36));
    // A plain copy that is not counted as a reference: once a has moved, the count below is 1, for
    // b alone. It may be dereferenced only while b still holds the old target.
    SharedTargetHolder old = a;

    ASSERT_TRUE(AcquireSharedTarget(a, 32, 18));
    EXPECT_NE(a, old);
    EXPECT_EQ(b, old);
    EXPECT_EQ(old->references, 1);
    ExpectTexture(a, 32, 18);
    ExpectTexture(b, 64, 36);
    EXPECT_EQ(fx::SharedTargetPoolSize(), mPoolBefore + 2);

    // The second follows: it joins the first and the old target goes.
    const GLuint oldTexture = old->target.Texture();
    // This drops the last reference to the 64 x 36 entry, so old must not be dereferenced from
    // here on. That is why its texture name was read first.
    ASSERT_TRUE(AcquireSharedTarget(b, 32, 18));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    EXPECT_FALSE(glIsTexture(oldTexture));
    EXPECT_EQ(fx::SharedTargetPoolSize(), mPoolBefore + 1);

    ReleaseSharedTarget(a);
    ReleaseSharedTarget(b);
}

TEST_F(SharedTargetPool, SizesThatCannotExistLeaveTheHolderEmpty)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Zero and negative values in either dimension, then one texel past the context's own limit in
    // each, so the last two cases follow the driver in use.
    const int impossible[][2] = {{0, 0}, {0, 36}, {64, 0}, {-64, 36}, {64, -36}, {maxSize + 1, 16}, {16, maxSize + 1}};
    for (const auto& size : impossible) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        SharedTargetHolder holder = nullptr;
        EXPECT_FALSE(AcquireSharedTarget(holder, size[0], size[1]));
        EXPECT_EQ(holder, nullptr);
        // A failed request must not leave an entry behind in the pool either.
        EXPECT_EQ(fx::SharedTargetPoolSize(), mPoolBefore);
    }

    // A holder that asks for an impossible size gives up what it held.
    SharedTargetHolder holder = nullptr, other = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(holder, 64, 36));
    ASSERT_TRUE(AcquireSharedTarget(other, 64, 36));
    // The failed request still gives up the reference: the count falls from 2 to 1, and the target
    // survives for the other holder.
    EXPECT_FALSE(AcquireSharedTarget(holder, 0, 0));
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(other->references, 1);
    ReleaseSharedTarget(other);
}

TEST_F(SharedTargetPool, ReleasingAnEmptyHolderDoesNothing)
{
    SharedTargetHolder holder = nullptr;
    ReleaseSharedTarget(holder);
    EXPECT_EQ(holder, nullptr);
    ASSERT_TRUE(AcquireSharedTarget(holder, 16, 16));
    ReleaseSharedTarget(holder);
    // The first release set the holder to null, so this one finds nothing to give up and cannot
    // lower a count twice.
    ReleaseSharedTarget(holder);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(fx::SharedTargetPoolSize(), mPoolBefore);
}

TEST_F(SharedTargetPool, ContextsHaveTheirOwnTargets)
{
    SharedTargetHolder here = nullptr, there = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(here, 64, 36));

    EglContext other;
    ASSERT_TRUE(other.create()) << other.error();
    ASSERT_TRUE(other.makeCurrent());
    ASSERT_TRUE(AcquireSharedTarget(there, 64, 36));
    // Size and format are equal here, so only the current context can tell the two entries apart.
    EXPECT_NE(here, there);
    EXPECT_EQ(fx::SharedTargetPoolSize(), mPoolBefore + 2);
    ExpectTexture(there, 64, 36);
    const GLuint thereTexture = there->target.Texture();
    ReleaseSharedTarget(there);
    // Asked while the other context is still current, because glIsTexture answers for the current
    // context.
    EXPECT_FALSE(glIsTexture(thereTexture));

    // The names in here mean something only in this context, so it must be current both for the
    // check and for the release that deletes them.
    ASSERT_TRUE(mContext.makeCurrent());
    ExpectTexture(here, 64, 36);
    ReleaseSharedTarget(here);
}

TEST_F(SharedTargetPool, ReleaseFromAnotherContextDeletesNothingOfThisOne)
{
    // Two contexts that made the same calls hand out the same texture and framebuffer
    // names (this one ran a scan in SetUp; the other runs one too).
    EglContext other;
    ASSERT_TRUE(other.create()) << other.error();
    ASSERT_TRUE(other.makeCurrent());
    testsupport::LiveObjects::Scan();
    SharedTargetHolder there = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(there, 64, 36));

    ASSERT_TRUE(mContext.makeCurrent());
    SharedTargetHolder here = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(here, 64, 36));
    // The test depends on this clash of names. If they differed, a delete issued in the wrong
    // context would miss this context's objects and the checks below would pass without proving
    // anything.
    ASSERT_EQ(here->target.Texture(), there->target.Texture());
    ASSERT_EQ(here->target.Framebuffer(), there->target.Framebuffer());

    ReleaseSharedTarget(there); // with this context current
    EXPECT_EQ(there, nullptr);
    // A release that deleted by name alone would have removed this texture, since both holders
    // carry the same number.
    ExpectTexture(here, 64, 36);
    EXPECT_TRUE(glIsFramebuffer(here->target.Framebuffer()));
    ReleaseSharedTarget(here);
}
