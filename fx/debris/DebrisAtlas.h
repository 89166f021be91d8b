// Debris atlas capture pass: copies the picture around each newborn piece's birth point
// into its atlas cell; every other cell is carried over unchanged.
#pragma once

#include "ffgl/FullScreenQuad.h"
#include "fx/debris/DebrisFrame.h"
#include "fx/debris/DebrisProgramPass.h"
#include "fx/debris/DebrisTargets.h"

namespace fx::debris {

class DebrisAtlas : public DebrisProgramPass {
public:
    DebrisAtlas() : DebrisProgramPass("debris atlas") { }
    // Reads the current atlas and the state just written; writes the next atlas.
    void Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
};

} // namespace fx::debris
