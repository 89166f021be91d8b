// Debris render, in three passes: the look pass works out once per piece what does not
// depend on the pixel; the reach pass marks, for each tile of a fixed grid, the pieces
// that can touch it; the render then writes the frame's final picture into the host's
// framebuffer at the host's viewport: the effect picture everywhere (backdrop), then
// the tiles with pieces again, with the pieces drawn over and under the picture.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/NumberedVertices.h"
#include "fx/debris/DebrisFrame.h"
#include "fx/debris/DebrisProgramPass.h"
#include "fx/debris/DebrisTargets.h"

#include <string>

namespace fx::debris {

class DebrisLook : public DebrisProgramPass {
public:
    DebrisLook() : DebrisProgramPass("debris look") { }
    // Reads the current set; writes the look records.
    void Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
};

class DebrisReach : public DebrisProgramPass {
public:
    DebrisReach() : DebrisProgramPass("debris reach") { }
    // Reads the look records; writes the reach tiles.
    void Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
};

// The render program is built per shape: shapes 0 to 7, and 8 for any other value.
constexpr int kShapeVariants = 9;
int ShapeVariant(int32_t shape);

class DebrisRender {
public:
    // The backdrop program, the tiles' vertex array and the render program for `shape`;
    // a shape's program is made the first time that shape is drawn.
    bool Ensure(const std::string& backdropSource, const std::string& renderText, int32_t shape);
    bool IsReady(int32_t shape) const;
    // Reads the current atlas, the look records and the reach tiles; draws into the bound
    // framebuffer.
    void Run(const DebrisFrame& frame, const DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
    void Release();

private:
    ffglex::FFGLShader mBackdrop;
    ffglex::FFGLShader mVariants[kShapeVariants];
    ffglex::NumberedVertices mTileVertices; // the tile stage places each vertex by its number
};

} // namespace fx::debris
