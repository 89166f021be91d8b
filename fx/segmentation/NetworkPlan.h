// How a SegmentationNetwork runs as fragment-shader passes: the network checked, its
// layers grouped into passes, the passes in an order that respects every input, and
// each tensor given a texture slot that is reused once nothing reads it any more.
//
// On llvmpipe every pass costs about 0.25 ms besides its pixels (the rasteriser flushes
// at each change of framebuffer), so layers are merged where the value between them has
// a single reader:
// - an elementwise layer joins the pass that produces its input (conv + hard-swish,
//   conv + add, ...);
// - a per-channel multiply [H, W, C] x [1, 1, C] joins the convolution or resize that
//   reads it (the gate multiplies the input as it is fetched), and a resize joins the
//   1x1 convolution that reads it (the convolution samples its input bilinearly);
// - a global mean followed by one or two 1x1 convolutions on the 1 x 1 picture (a
//   squeeze-and-excite gate) is one pass;
// - a convolution that is the only reader of the network's input reads the caller's
//   texture itself;
// - an elementwise pass (an add, a multiply) with a few cheap readers is not drawn:
//   each reader computes the value where it reads it.
// A mean over many pixels first sums blocks of pixels in a pass of its own.
//
// A tensor H x W x C is a texture of (W * S) x H texels, S = ceil(C / 4): slice s holds
// channels 4 s .. 4 s + 3 of the picture in columns s * W .. s * W + W - 1.
#pragma once

#include "fx/segmentation/SegmentationNetwork.h"

#include <string>
#include <vector>

namespace fx::segmentation {

enum class PassKind {
    Input,         // the caller's RGBA texture into the input tensor
    Conv,          // Conv2D
    Depthwise,     // DepthwiseConv2D
    TransposeConv, // TransposeConvBias
    Resize,        // ResizeBilinear
    Elementwise,   // the input as it is, then the steps
    BlockSum,      // sums of blocks of block x block pixels (the first half of a mean)
    Mean,          // the sum of the whole input divided by `divisor`
    Gate,          // a Mean, then the 1x1 convolution `layer`, `hidden` steps, the 1x1 convolution `layer2`
};

enum class StepKind { Relu, HardSwish, Logistic, Add, Mul };

// An elementwise operation applied to the pass's value; Add and Mul take a second tensor
// of the pass's shape or of shape [1, 1, C].
struct PassStep {
    StepKind kind = StepKind::Relu;
    int operand = -1; // plan tensor
};

struct PlannedPass {
    PassKind kind = PassKind::Elementwise;
    int layer = -1;  // the network layer of the main operation (weights, kernel), -1 for none
    int input = -1;  // plan tensor read by the main operation; -1 for the Input pass
    int output = -1; // plan tensor written
    std::vector<PassStep> steps;
    int block = 0;        // BlockSum: rows and columns per block
    float divisor = 1.0f; // Mean, Gate: pixels of the mean
    // Conv, Depthwise, Resize: the main input as the layer sees it is `input` resized
    // bilinearly to `inputShape` when `resampled`, times the tensor `gate` ([1, 1, C],
    // per channel) when gate >= 0.
    TensorShape inputShape;
    bool resampled = false;
    int gate = -1;
    // Conv, Depthwise: the main input is the caller's texture itself (the network's input,
    // read by nothing else: no Input pass), values that are not finite read as 0.
    bool fromCaller = false;
    int layer2 = -1;              // Gate: the second convolution, -1 for one
    std::vector<StepKind> hidden; // Gate with two convolutions: the steps between them
};

struct PlanTensor {
    TensorShape shape;
    int slot = -1;    // texture slot; -1 for a tensor no pass writes
    int inlined = -1; // index in NetworkPlan::inlined of the pass every reader evaluates itself
};

struct NetworkPlan {
    std::vector<PlanTensor> tensors; // the network's activations by index, then the block sums
    std::vector<PlannedPass> passes; // in execution order
    std::vector<PlannedPass> inlined; // elementwise passes that are not drawn: their readers compute them
    std::vector<int> slotWidth;      // texels
    std::vector<int> slotHeight;
    int input = -1;  // plan tensor
    int output = -1; // plan tensor; its slot is never shared
};

// Most operands a fused pass reads besides its main input (and a gate).
constexpr int kMaxPassOperands = 4;
// Most input slices (of four channels) of a Gate pass: its means are kept in an array.
constexpr int kMaxGateSlices = 64;

// Most tensors the inlined values of one pass read.
constexpr int kMaxInlinedReads = 6;

int Slices(int channels);

// The kind's name, as the pass labels and tables show it ("conv", "block sums", ...).
const char* PassKindName(PassKind kind);

// The drawn tensors behind `tensor`: itself, or what its inlined pass reads (expanded).
std::vector<int> DrawnReads(const NetworkPlan& plan, int tensor);
int TextureWidth(const TensorShape& shape);

// False with `error` set when the network cannot run: an index out of range, a shape
// that does not fit its layer, a constant of the wrong size or not finite, a tensor read
// before it is written or written twice, a texture wider or taller than `maxTextureSize`.
bool PlanNetwork(const SegmentationNetwork& network, int maxTextureSize, NetworkPlan& plan, std::string& error);

} // namespace fx::segmentation
