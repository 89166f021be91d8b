// Debris atlas capture pass: copies the picture around each newborn piece's birth point
// into its atlas cell; every other cell is carried over unchanged.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "fx/debris/DebrisFrame.h"
#include "fx/debris/DebrisTargets.h"

#include <string>

namespace fx::debris {

class DebrisAtlas {
public:
    bool Ensure(const std::string& fragmentSource);
    // Reads the current atlas and the state just written; writes the next atlas.
    void Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
    void Release() { mProgram.FreeGLResources(); }
    bool IsReady() const { return mProgram.IsReady(); }

private:
    ffglex::FFGLShader mProgram;
};

} // namespace fx::debris
