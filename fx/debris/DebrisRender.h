// Debris render: two passes. The reach pass marks, for each tile of a fixed grid, the
// pieces that can touch it; the render pass draws the effect picture and those pieces
// into the host's framebuffer at the host's viewport, as the frame's final picture.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "fx/debris/DebrisFrame.h"
#include "fx/debris/DebrisTargets.h"

#include <string>

namespace fx::debris {

class DebrisReach {
public:
    bool Ensure(const std::string& fragmentSource);
    // Reads the current set; writes the reach tiles.
    void Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
    void Release() { mProgram.FreeGLResources(); }
    bool IsReady() const { return mProgram.IsReady(); }

private:
    ffglex::FFGLShader mProgram;
};

class DebrisRender {
public:
    bool Ensure(const std::string& fragmentSource);
    // Reads the current set, its atlas and the reach tiles; draws into the bound framebuffer.
    void Run(const DebrisFrame& frame, const DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
    void Release() { mProgram.FreeGLResources(); }
    bool IsReady() const { return mProgram.IsReady(); }

private:
    ffglex::FFGLShader mProgram;
};

} // namespace fx::debris
