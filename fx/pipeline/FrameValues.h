// The values one frame computes at its start and hands from pass to pass: the input, the
// sizes, every common parameter (read once, by index), the newest field textures as the
// passes produce them, and what the effect-memory passes leave for the main pass.
#pragma once

#include "fx/CommonParameters.h"

#include <GL/glew.h>

namespace fx::pipeline {

// Every parameter the frame reads, with the fallback used when the effect lacks it.
struct FrameParameters {
    float maskSource = 0.0f;
    float scope = 1.0f; // no Scope parameter: treated as "Person"
    float lumaKey = 0.12f;
    float renderScale = 0.0f; // "Auto"
    float edgeSmooth = 0.8f;
    float motionMode = 0.0f;
    float motion = 1.0f;
    // Motion_Sens and Motion_Decay have two fallbacks on purpose: the reveal history's
    // match the common defaults, the motion pass's are its own.
    float revealSens = 0.6f;
    float revealDecay = 0.92f;
    float motionSens = 0.5f;
    float motionDecay = 0.9f;
    float inertia = 1.0f;
    float studio3D = 0.0f;
    float debris = 0.0f;
    float collide = 1.0f;
    float ground = 1.0f;
    float material = 0.0f; // "None"
    bool hasDelay = false;
    float delay = 0.0f;
    // False when every light-relief amount of the body is a parameter at most 0.001.
    bool lightRelief = true;
};

// The newest texture of every framework field, 0 where the field does not exist.
struct FieldTextures {
    GLuint mask = 0;
    GLuint motion = 0;
    GLuint physics = 0;
    GLuint displacement = 0; // the physics field's b and a as RG32F, with generic inertia
    GLuint reveal = 0;       // 0 also when the reveal history has no targets
    GLuint inertia = 0;      // only when the once-per-frame inertia low-pass ran
    // An occlusion query with samples exactly when some texel of this frame's displacement
    // can move a pixel (InertiaProbe); 0 when the probe did not run this frame.
    GLuint inertiaMoves = 0;
    // The tiles the inertia can move (InertiaTiles), drawn under the same query; 0 when
    // they were not drawn this frame.
    GLuint inertiaTiles = 0;
    // The person matte (PersonMattePass, fieldWidth x fieldHeight, r) and the 1 x 1 keyed
    // weight of the picture (r), in frames whose mask mode is the person matte.
    GLuint personMatte = 0;
    GLuint personKeyed = 0;
};

// What the effect-memory passes of this frame leave for the main pass.
struct MemoryTextures {
    GLuint pre = 0;
    float preTexel[2] = {0.0f, 0.0f};
    GLuint state = 0;
    float stateTexel[2] = {0.0f, 0.0f};
    float stateDt = 1.0f / 60.0f;
    int echoCount = 0; // 0: no echo frames bound
    GLuint echo[4] = {0, 0, 0, 0};
    float echoAge[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct FrameValues {
    // The host's input 0 and the part of it that holds the picture.
    GLuint hostInput = 0;
    int allocatedWidth = 0;
    int allocatedHeight = 0;
    float maxU = 1.0f;
    float maxV = 1.0f;
    // The used part's size in texels (the picture's own aspect).
    int pictureWidth = 0;
    int pictureHeight = 0;

    // Input picture of the passes: the host's texture, or the stabilised copy.
    GLuint currentInput = 0;

    // Field resolution (fieldWidth x fieldHeight). fieldTexel is one analysis step: a
    // texel across and the same picture distance up (a texel up too, unless the rows
    // were limited); fieldRowHeight is one texel row.
    int fieldWidth = 480;
    int fieldHeight = 16;
    float fieldTexelX = 0.0020833334f;
    float fieldTexelY = 1.0f / 16.0f;
    float fieldRowHeight = 1.0f / 16.0f;

    // The host's viewport when the frame began; restored after each group of passes.
    GLint savedViewport[4] = {0, 0, 0, 0};

    float renderScale = 1.0f;
    int renderWidth = 16;
    int renderHeight = 16;
    int rawRenderHeight = 16;
    bool bigOutput = false;

    double hostTime = 0.0;
    // The frame interval: the previous frame's until the frame measures its own (step 9).
    float frameDt = 1.0f / 60.0f;
    float beatClock = 0.0f;

    FrameParameters params;
    // The mask field pass's mode (fx::MaskMode): the mask source, 2 for Scope "Full
    // Frame", 3 once the person matte pass has made this frame's matte.
    float maskMode = 0.0f;
    float keep = 0.0f;
    float amin = 1.0f;

    FieldTextures fields;
    MemoryTextures memory;

    // Where the main pass drew.
    enum class MainTarget { Host, Scaled, DebrisCapture } mainTarget = MainTarget::Host;

    float PersonMatteFlag() const { return maskMode == static_cast<float>(MaskMode::PersonMatte) ? 1.0f : 0.0f; }
    int savedWidth() const { return savedViewport[2]; }
    int savedHeight() const { return savedViewport[3]; }
    void restoreViewport() const { glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]); }
};

} // namespace fx::pipeline
