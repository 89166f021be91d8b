// Debris simulation pass: advances every piece one frame and respawns dead ones where
// the body moves. One program drawn four times into the next set, once per state texture.
#pragma once

#include "ffgl/FullScreenQuad.h"
#include "fx/debris/DebrisFrame.h"
#include "fx/debris/DebrisProgramPass.h"
#include "fx/debris/DebrisTargets.h"

namespace fx::debris {

class DebrisSimulation : public DebrisProgramPass {
public:
    DebrisSimulation() : DebrisProgramPass("debris simulation") { }
    // Reads the current set, writes the next one.
    void Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad);
};

} // namespace fx::debris
