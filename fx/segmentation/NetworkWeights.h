// The weights and biases of a planned network as one RGBA32F texture, uploaded once per
// GL context and shared by every GpuNetwork of that context that runs the same weights
// (a process-wide, context-keyed, reference-counted store; the last holder frees it).
//
// Each layer with weights owns a band of rows, one row per output slice (four output
// channels). Column 0 holds the bias of the four channels. A convolution (and the
// transposed one) follows with, for each tap (ky * kw + kx) and input slice si, four
// texels: texel 1 + ((tap * inSlices + si) * 4 + j) holds the weights of input channel
// 4 si + j to the four outputs, so that the four make a mat4 applied to the input texel.
// A depthwise convolution holds at texel 1 + tap the four channels' weights of that tap.
// Channels beyond the tensor's are zero.
#pragma once

#include "fx/segmentation/NetworkPlan.h"

#include <GL/glew.h>

#include <string>
#include <vector>

namespace fx::segmentation {

struct WeightAtlas {
    int width = 0;
    int height = 0;
    std::vector<float> texels; // RGBA, texel (x, y) at 4 * (y * width + x)
    std::vector<int> layerRow; // by network layer: its first row, -1 for a layer without weights
};

// The atlas of a network PlanNetwork accepted. False with `error` set when it would be
// wider or taller than `maxTextureSize`.
bool BuildWeightAtlas(const SegmentationNetwork& network, int maxTextureSize, WeightAtlas& atlas, std::string& error);

struct SharedWeights;

// The texture of these weights in the current context: one already made, or one
// uploaded now. Null when there is no context or the upload fails.
SharedWeights* AcquireSharedWeights(const WeightAtlas& atlas);
GLuint SharedWeightsTexture(const SharedWeights* weights);
// Drops one hold; the last frees the texture in its own context (ffgl/ContextRelease.h).
void ReleaseSharedWeights(SharedWeights*& weights);

// Weight textures in the store, over every context.
size_t SharedWeightsCount();

} // namespace fx::segmentation
