// The values one debris frame hands from pass to pass: what the frame pipeline gives
// the layer (analysis fields, interval, material, parameters, the host's viewport), and
// what the layer works out before its first pass (capture, aspect, clock, seed).
#pragma once

#include "fx/debris/MaterialPresets.h"

#include <GL/glew.h>

namespace fx::debris {

struct DebrisFrame {
    // [SECTION] From the frame pipeline
    GLuint maskField = 0;   // newest mask field: r sharp mask, g soft mask, b wide mask
    GLuint physField = 0;   // newest body physics field: rg body velocity
    GLuint motionField = 0; // newest motion field (r recent motion); 0 without motion analysis
    float frameDt = 1.0f / 60.0f;
    int materialRow = 0; // row of kMaterialPresets
    DebrisControls controls;
    GLint hostViewport[4] = {0, 0, 0, 0};

    // [SECTION] Set by the layer
    GLuint capture = 0;     // this frame's effect picture
    float aspect = 1.7778f; // capture width / height
    float clock = 0.0f;     // ptime, seconds
    int seed = 1;           // the debris frame number: the step of the simulation's random draws
    const MaterialPreset* material = &kMaterialPresets[0];
};

} // namespace fx::debris
