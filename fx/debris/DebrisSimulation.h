// Debris simulation pass: advances every piece one frame and respawns dead ones where
// the body moves. One program drawn four times into the next set, once per state texture.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "fx/debris/DebrisFrame.h"
#include "fx/debris/DebrisTargets.h"

#include <string>

namespace fx::debris {

class DebrisSimulation {
public:
    bool Ensure(const std::string& fragmentSource);
    // Reads the current set, writes the next one.
    void Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
    void Release() { mProgram.FreeGLResources(); }
    bool IsReady() const { return mProgram.IsReady(); }

private:
    ffglex::FFGLShader mProgram;
};

} // namespace fx::debris
