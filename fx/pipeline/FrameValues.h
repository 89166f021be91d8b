// The values one frame computes at its start and hands from pass to pass.
#pragma once

#include "fx/FXBase.h"

struct FXBase::FrameValues {
    // The host's input 0 and the part of it that holds the picture.
    GLuint hostInput = 0;
    int allocatedWidth = 0;
    int allocatedHeight = 0;
    float maxU = 1.0f;
    float maxV = 1.0f;

    // Input picture of the passes: the host's texture, or the stabilised copy.
    GLuint currentInput = 0;

    // Field resolution (480 x fieldHeight).
    int fieldHeight = 16;
    float fieldTexelX = 0.0020833334f;
    float fieldTexelY = 1.0f / 16.0f;

    // The host's viewport when the frame began; restored after each group of passes.
    GLint savedViewport[4] = {0, 0, 0, 0};

    float renderScale = 1.0f;
    int renderWidth = 16;
    int renderHeight = 16;
    int rawRenderHeight = 16;
    bool bigOutput = false;

    double hostTime = 0.0;
    float beatClock = 0.0f;

    float maskMode = 0.0f;
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;
    float keep = 0.0f;
    float amin = 1.0f;
    float inertia = 1.0f;

    // Where the main pass drew.
    enum class MainTarget { Host, Scaled, DebrisCapture } mainTarget = MainTarget::Host;

    int savedWidth() const { return savedViewport[2]; }
    int savedHeight() const { return savedViewport[3]; }
    void restoreViewport() const { glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]); }
};
