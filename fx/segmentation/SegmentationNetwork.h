// The person-segmentation network as the plugin runs it: a flat list of layers over
// float32 tensors, read from a TensorFlow Lite model (fx/segmentation/TfliteModelReader)
// and run on the GPU (fx/segmentation/GpuNetwork) or, in the tests, on the CPU.
//
// The reader folds every DEQUANTIZE into its output: weights and biases arrive here as
// float32 constants, and no layer of the list dequantises. Activations are NHWC with
// N = 1: a tensor is H x W x C, stored row by row, row 0 the top of the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fx::segmentation {

enum class LayerKind {
    Conv2D,             // weights [out, kh, kw, in], bias [out]
    DepthwiseConv2D,    // weights [1, kh, kw, C], bias [C]; depth multiplier 1
    TransposeConvBias,  // weights [out, kh, kw, in], bias [out]; out[sy + a, sx + b] = bias + sum in * w
    Relu,
    HardSwish,          // x * min(max(x + 3, 0), 6) / 6
    Logistic,           // 1 / (1 + exp(-x)), overflow-safe
    Add,                // same shapes
    Mul,                // [H, W, C] times [1, 1, C] (per-channel broadcast) or same shapes
    GlobalAveragePool,  // [H, W, C] to [1, 1, C] (AVERAGE_POOL_2D over the whole picture, or MEAN over 1, 2)
    ResizeBilinear,     // to the output's size; half-pixel centres, no corner alignment
};

struct TensorShape {
    int height = 0;
    int width = 0;
    int channels = 0;
    long long Count() const { return static_cast<long long>(height) * width * channels; }
};

// A constant: weights or bias, float32, in the TensorFlow Lite order.
struct ConstantTensor {
    std::vector<int> shape;    // as stored, e.g. [out, kh, kw, in]
    std::vector<float> values; // product of shape entries
};

struct Layer {
    LayerKind kind = LayerKind::Relu;
    int input = -1;    // activation index
    int input2 = -1;   // second activation (Add, Mul), else -1
    int output = -1;   // activation index
    int weights = -1;  // constant index (convolutions), else -1
    int bias = -1;     // constant index (convolutions), else -1
    int kernelHeight = 1;
    int kernelWidth = 1;
    int strideHeight = 1;
    int strideWidth = 1;
    // Zero padding before the first row / column (SAME padding as TensorFlow Lite
    // computes it: total = max(0, (out - 1) * stride + k - in), total / 2 before).
    int padTop = 0;
    int padLeft = 0;
};

struct SegmentationNetwork {
    std::vector<TensorShape> activations; // every intermediate tensor, by index
    std::vector<ConstantTensor> constants;
    std::vector<Layer> layers;            // in execution order; each output is written once
    int input = -1;                       // activation index: [H, W, 3], RGB in 0 .. 1
    int output = -1;                      // activation index: [H, W, 1], person 0 .. 1
    std::string name;                     // the model file's name, for messages
};

} // namespace fx::segmentation
