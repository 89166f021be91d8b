#include "fx/pipeline/InertiaTiles.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/InertiaPrograms.h"
#include "fx/shaders/InertiaTilesFS.h"
#include "fx/shaders/PassVertex.h"

namespace fx::pipeline {
namespace {

constexpr int kBlock = 8;
// The wrapper's taps reach 0.04 of the height up and 0.04 x height / width across; the
// margin covers the rounding of their offsets and of the tile edges. Big outputs read the
// once-per-frame low-pass of the same taps instead, filtered once more: one field texel
// further (kLowPassTexels, with room for rounding).
constexpr float kTapReach = 0.04f;
constexpr float kReachMargin = 1.05f;
constexpr float kLowPassTexels = 1.5f;

} // namespace

bool InertiaTiles::Ensure()
{
    return mBlocksProgram.Compile(shaders::kPassVertexSource, shaders::InertiaBlocksSource(), "inertia blocks") &&
        mTilesProgram.Compile(shaders::kPassVertexSource, shaders::kInertiaTilesFS, "inertia tiles");
}

bool InertiaTiles::Ensure(int fieldWidth, int fieldHeight)
{
    if (!mBlocksProgram.IsReady() || !mTilesProgram.IsReady()) return false;
    if (mBlocks.Exists() && mTiles.Exists() && mFieldWidth == fieldWidth && mFieldHeight == fieldHeight) return true;
    mBlocks.Release();
    mTiles.Release();
    mFieldWidth = fieldWidth;
    mFieldHeight = fieldHeight;
    const int blockColumns = (fieldWidth + kBlock - 1) / kBlock, blockRows = (fieldHeight + kBlock - 1) / kBlock;
    if (!mBlocks.Create(blockColumns, blockRows, GL_R8, "inertia blocks") ||
        !mTiles.Create(kInertiaTileColumns, kInertiaTileRows, GL_R8, "inertia tiles")) {
        mBlocks.Release();
        mTiles.Release();
        return false;
    }
    return true;
}

GLuint InertiaTiles::Run(GLuint displacement, GLuint probe, float aspectYX, const ffglex::FullScreenQuad& quad)
{
    if (!displacement || !probe || !mBlocks.Exists() || !mTiles.Exists()) return 0;
    glBeginConditionalRender(probe, GL_QUERY_WAIT);
    DrawPass(mBlocks, mBlocksProgram, quad,
             [&](ffglex::FFGLShader& p, TextureUnits& units) { units.Bind(p, "displacementTex", 0, displacement); });
    DrawPass(mTiles, mTilesProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "blockTex", 0, mBlocks.Texture());
        p.Set("fieldSize", static_cast<float>(mFieldWidth), static_cast<float>(mFieldHeight));
        p.Set("tileCount", static_cast<float>(kInertiaTileColumns), static_cast<float>(kInertiaTileRows));
        p.Set("reach", kTapReach * kReachMargin * aspectYX + kLowPassTexels / static_cast<float>(mFieldWidth),
              kTapReach * kReachMargin + kLowPassTexels / static_cast<float>(mFieldHeight));
    });
    glEndConditionalRender();
    return mTiles.Texture();
}

void InertiaTiles::Release()
{
    mBlocksProgram.FreeGLResources();
    mTilesProgram.FreeGLResources();
    mBlocks.Release();
    mTiles.Release();
    mFieldWidth = mFieldHeight = 0;
}

} // namespace fx::pipeline
