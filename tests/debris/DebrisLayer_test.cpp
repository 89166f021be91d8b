// The debris layer's resources on their own: what preparation makes and clears, a
// capture target that cannot be made (the frame goes without debris and the next one
// tries again), a new render size keeping the pieces, and release.
#include "GpuTest.h"
#include "PieceState.h"
#include "fx/SharedTargetPool.h"

namespace {

using DebrisLayer = shadertest::GpuTest;

TEST_F(DebrisLayer, PreparesOnceForAnySizeAndTriesAgainAfterATargetCouldNotBeMade)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    fx::debris::DebrisLayer layer;
    const size_t poolBefore = fx::SharedTargetPoolSize();

    EXPECT_FALSE(layer.Ensure(0, 90, 0)) << "no size";
    EXPECT_FALSE(layer.Ensure(160, 90, fx::debris::kNoMaterial)) << "no material";
    EXPECT_FALSE(layer.Ensure(maxSize + 64, 90, 0)) << "no capture target that wide";
    EXPECT_EQ(layer.CaptureTarget(), nullptr);
    EXPECT_FALSE(layer.Targets().Exist());
    EXPECT_FALSE(layer.ProgramsFailed()) << "a target failure is not remembered";

    ASSERT_TRUE(layer.Ensure(160, 90, 0)) << "tried again";
    ASSERT_TRUE(layer.Targets().Exist());
    EXPECT_EQ(layer.CaptureWidth(), 160);
    EXPECT_EQ(testsupport::CountLive(testsupport::ReadPieces(layer)), 0) << "prepared with every piece dead";

    // Pieces survive a new size; only the capture target follows it.
    std::vector<testsupport::Piece> pieces(fx::debris::kPieceCount);
    pieces[7].life = 0.5f;
    pieces[7].sd = 42.0f;
    testsupport::WritePieces(layer.Targets(), pieces);
    const GLuint state = layer.Targets().Read().state[0].Texture();
    ASSERT_TRUE(layer.Ensure(96, 54, 3));
    EXPECT_EQ(layer.CaptureWidth(), 96);
    EXPECT_EQ(layer.CaptureTarget()->Width(), 96);
    EXPECT_EQ(layer.Targets().Read().state[0].Texture(), state);
    EXPECT_EQ(testsupport::ReadPieces(layer)[7].sd, 42.0f);

    layer.Release();
    EXPECT_FALSE(layer.Targets().Exist());
    EXPECT_EQ(layer.CaptureTarget(), nullptr);
    EXPECT_EQ(layer.CaptureWidth(), 0);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);
}

} // namespace
