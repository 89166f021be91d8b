// A CPU reference of a SegmentationNetwork, written from the operators' definitions, to
// check the GPU runner against: activations are stored as float32, as the GPU stores them;
// every sum (convolutions, pooling) is accumulated in double, so that the reference's own
// rounding stays far below any tolerance a comparison uses.
#pragma once

#include "fx/segmentation/SegmentationNetwork.h"

#include <string>
#include <vector>

namespace testsupport {

// Every activation after running all layers on `inputHWC` (the network's input tensor,
// H x W x 3 row by row, row 0 the picture's top, values 0 .. 1), by activation index;
// activations no layer writes stay empty. Throws std::invalid_argument when the input
// is not the network's input size.
std::vector<std::vector<float>> RunReferenceActivations(const fx::segmentation::SegmentationNetwork& network,
                                                        const std::vector<float>& inputHWC);

// Only the output: H x W person values, row 0 the top.
std::vector<float> RunReference(const fx::segmentation::SegmentationNetwork& network,
                                const std::vector<float>& inputHWC);

// One layer on given tensors, for the per-operator tests: `activations` holds (at least)
// the layer's inputs; the output is written into activations[layer.output].
void RunReferenceLayer(const fx::segmentation::SegmentationNetwork& network, const fx::segmentation::Layer& layer,
                       std::vector<std::vector<float>>& activations);

// Logistic without overflow for any finite x: 1 / (1 + e^-x).
float ReferenceLogistic(float x);

// Writes a tensor as raw little-endian float32 values (H x W x C, row 0 first), for
// comparing with another runner outside the tests; false when it cannot be written.
bool WriteFloatTensor(const std::string& path, const std::vector<float>& values);

} // namespace testsupport
