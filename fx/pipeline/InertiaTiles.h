// Which tiles of the output the generic inertia can move (InertiaTilesFS.h): drawn
// after the inertia probe and, like the main pass's pair, under conditional rendering on
// its query, so that a frame in which nothing moves pays nothing for them.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"

#include <GL/glew.h>

namespace fx::pipeline {

// The grid over the output whose tiles the main pass draws with or without the taps.
constexpr int kInertiaTileColumns = 40;
constexpr int kInertiaTileRows = 24;

class InertiaTiles {
public:
    // Both programs; false when one does not build (the main pass then draws whole frames).
    bool Ensure();
    // The block and tile targets for a field of this size.
    bool Ensure(int fieldWidth, int fieldHeight);
    // Marks the tiles from `displacement` (RG, field size) when `probe`'s query holds
    // samples; `aspectYX` is the output's height over its width, as the taps' reach
    // across is. The tile texture (R8, kInertiaTileColumns x kInertiaTileRows), 0 when
    // not ready.
    GLuint Run(GLuint displacement, GLuint probe, float aspectYX, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    ffglex::FFGLShader mBlocksProgram;
    ffglex::FFGLShader mTilesProgram;
    ffglex::RenderTarget mBlocks; // both always rewritten before they are read
    ffglex::RenderTarget mTiles;
    int mFieldWidth = 0;
    int mFieldHeight = 0;
};

} // namespace fx::pipeline
