// Runs a SegmentationNetwork on the GPU with GL 4.1 core fragment-shader passes.
//
// Tensor textures hold the picture upright as GL shows it: tensor row 0 (the picture's
// top) is the texture's top row (y = height - 1), column 0 its left column.
// The input tensor is an RGBA float texture of the network's input size whose r, g, b
// are the network's three input channels (0 .. 1; a is ignored; what is not finite
// reads as 0), complete as GL sees it (no mipmap filter without mipmaps: texelFetch
// from an incomplete texture reads 0); the output is a texture of the output size
// whose r is the person value (0 .. 1). (An output of more than four channels, as in
// tests, has its slices of four channels side by side: OutputWidth() * ceil(C / 4)
// texels wide.)
//
// Weights are uploaded once per GL context and shared by every GpuNetwork of that
// context; the activations belong to the instance. No GL object is made, no uniform
// location looked up and nothing read back in a frame after the first.
#pragma once

#include <GL/glew.h>

#include <string>

#include "fx/segmentation/SegmentationNetwork.h"

namespace fx::segmentation {

class GpuNetwork {
public:
    GpuNetwork();
    ~GpuNetwork();
    GpuNetwork(const GpuNetwork&) = delete;
    GpuNetwork& operator=(const GpuNetwork&) = delete;

    // GL initialisation (the host's context current): programs, the shared weights and
    // the activation targets. False when any of it cannot be had; nothing is kept then.
    bool Ensure(const SegmentationNetwork& network);
    bool Ready() const;
    // Why the last Ensure failed (empty after a success), for the caller to report.
    const std::string& LastError() const { return mError; }

    int InputWidth() const;
    int InputHeight() const;
    int OutputWidth() const;
    int OutputHeight() const;

    // Runs every layer on `inputTensor`; returns the output texture (the instance's,
    // valid until the next Run or Release), 0 when not Ready, with another context
    // current than at Ensure, or for a texture that is not one of the input's size.
    // Leaves the framebuffer binding, viewport, program, texture bindings and blend
    // state as it found them.
    GLuint Run(GLuint inputTensor);

    // The run cut into `parts` shares of its passes, one share a call: a call that starts
    // a run reads `inputTensor` (later calls of the run do not), the call that ends one
    // makes its output the newest. Returns the newest complete output, kept while the next
    // run goes on (valid until a Run, Restart or Release); before the first complete run,
    // and with `parts` <= 1, the whole run is done in the call. 0 as Run.
    GLuint RunPart(GLuint inputTensor, int parts);
    // True when the next RunPart starts a run (and so reads its input).
    bool StartsRun() const;
    // True when the last call ended a run: its output is new.
    bool RunEnded() const;
    // Forgets the output and any run under way: the next RunPart runs whole.
    void Restart();

    // Every GL object and the hold on the shared weights; safe to call twice.
    void Release();

private:
    struct State;
    State* mState = nullptr;
    std::string mError;
};

} // namespace fx::segmentation
