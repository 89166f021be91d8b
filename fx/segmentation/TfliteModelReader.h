// Reads a TensorFlow Lite model (a FlatBuffer, identifier "TFL3") into a
// SegmentationNetwork: the operators of the selfie segmentation networks and nothing
// else. The buffer is checked by the FlatBuffers verifier first; then every index, shape,
// option and size is checked before it is used, with caps on the sizes, so that a file
// that is truncated, damaged, or holds an operator or shape this runner cannot run gives a
// failure with a one-line reason, never a crash or an exception.
#pragma once

#include "fx/segmentation/EmbeddedModels.h"
#include "fx/segmentation/SegmentationNetwork.h"

#include <cstddef>
#include <string>

namespace fx::segmentation {

struct TfliteReadResult {
    SegmentationNetwork network; // empty when the read failed
    std::string error;           // "<name>: <reason>", one line; empty on success
    bool Ok() const { return error.empty(); }
};

// Caps that no supported network comes near (the selfie networks: at most 262,144 values
// a tensor, about 3.3 million over all tensors).
constexpr std::size_t kMaxTfliteFileBytes = std::size_t(64) << 20;
constexpr long long kMaxTensorValues = 1LL << 24;
constexpr long long kMaxNetworkValues = 1LL << 26; // activations and constants together

// `bytes` may have any alignment (a misaligned buffer is copied first). `name` is used
// in the messages and kept as the network's name.
TfliteReadResult ReadTfliteModel(const unsigned char* bytes, std::size_t size, const std::string& name) noexcept;
TfliteReadResult ReadTfliteModel(const EmbeddedModel& model) noexcept;

} // namespace fx::segmentation
