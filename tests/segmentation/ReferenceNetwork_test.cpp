// The CPU reference, one operator at a time, on cases small enough to work out by hand
// (the working is in each case's comment), and on the tiny model the reader tests use.
#include "ReferenceNetwork.h"
#include "TfliteModelBuilder.h"
#include "fx/segmentation/TfliteModelReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>

using namespace fx::segmentation;

namespace {

struct OperatorCase {
    const char* name;
    LayerKind kind;
    TensorShape in, in2, out; // in2.channels == 0: no second input
    std::vector<float> input, input2;
    ConstantTensor weights, bias; // empty values: none
    int kernel, stride, pad;      // square kernel, stride and the padding before
    std::vector<float> expected;
};

void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }

// start, start + 1, ...
std::vector<float> Ramp(int n, float start = 0.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + static_cast<float>(i);
    return v;
}

const OperatorCase kOperators[] = {
    // (1, 2) through weights [[3, 4], [5, 6]], bias (0.5, -1): 1*3 + 2*4 + 0.5, 1*5 + 2*6 - 1.
    {"Conv1x1",
     LayerKind::Conv2D,
     {1, 1, 2},
     {},
     {1, 1, 2},
     {1, 2},
     {},
     {{2, 1, 1, 2}, {3, 4, 5, 6}},
     {{2}, {0.5f, -1.0f}},
     1,
     1,
     0,
     {11.5f, 16.0f}},
    // in[y, x] = 4y + x on 4 x 4, weights 1 .. 9 row by row, stride 2, SAME: padding 0
    // before and 1 after. out[0, 0] = rows 0-2, columns 0-2: 8 + 77 + 218 = 303;
    // out[1, 1] = rows 2-3, columns 2-3 (the rest is padding): 10*1 + 11*2 + 14*4 + 15*5 = 163.
    // (A symmetric pad of 1 would give 83, 178, 330, 528.)
    {"Conv3x3Stride2SameOddPixelAfter",
     LayerKind::Conv2D,
     {4, 4, 1},
     {},
     {2, 2, 1},
     Ramp(16),
     {},
     {{1, 3, 3, 1}, Ramp(9, 1.0f)},
     {{1}, {0.0f}},
     3,
     2,
     0,
     {303, 225, 253, 163}},
    // 5 x 5 stride 2 on 4 x 4, SAME: padding 1 before, 2 after. Channel 0: input 1, weights
    // all 1: the count of taps inside, rows 0-3 (4) for out row 0 and rows 1-3 (3) for row
    // 1: 16, 12, 12, 9, plus bias 0.5. Channel 1: input 4y + x, only the centre weight 1:
    // in[2y + 1, 2x + 1] = 5, 7, 13, 15, minus bias 1.
    {"Depthwise5x5Stride2",
     LayerKind::DepthwiseConv2D,
     {4, 4, 2},
     {},
     {2, 2, 2},
     [] {
         std::vector<float> v(32);
         for (int p = 0; p < 16; ++p) {
             v[static_cast<size_t>(2 * p)] = 1.0f;
             v[static_cast<size_t>(2 * p + 1)] = static_cast<float>(p);
         }
         return v;
     }(),
     {},
     {{1, 5, 5, 2},
      [] {
          std::vector<float> w(50, 0.0f);
          for (int t = 0; t < 25; ++t) w[static_cast<size_t>(2 * t)] = 1.0f;
          w[2 * 12 + 1] = 1.0f; // the centre, channel 1
          return w;
      }()},
     {{2}, {0.5f, -1.0f}},
     5,
     2,
     1,
     {16.5f, 4, 12.5f, 6, 12.5f, 12, 9.5f, 14}},
    // x * min(max(x + 3, 0), 6) / 6: -4 -> 0, -3 -> 0, -1 -> -2/6, 0 -> 0, 1 -> 4/6, 3 -> 3, 4 -> 4.
    {"HardSwish",
     LayerKind::HardSwish,
     {1, 7, 1},
     {},
     {1, 7, 1},
     {-4, -3, -1, 0, 1, 3, 4},
     {},
     {},
     {},
     1,
     1,
     0,
     {0, 0, -1.0f / 3.0f, 0, 2.0f / 3.0f, 3, 4}},
    {"Relu", LayerKind::Relu, {1, 3, 1}, {}, {1, 3, 1}, {-2, 0, 1.5f}, {}, {}, {}, 1, 1, 0, {0, 0, 1.5f}},
    // The network's own logits reach -980 and +400: 0 and 1, no overflow, no NaN.
    {"LogisticWithoutOverflow",
     LayerKind::Logistic,
     {1, 5, 1},
     {},
     {1, 5, 1},
     {-980, -2, 0, 2, 400},
     {},
     {},
     {},
     1,
     1,
     0,
     {0, 0.11920292f, 0.5f, 0.88079708f, 1}},
    {"Add", LayerKind::Add, {1, 2, 1}, {1, 2, 1}, {1, 2, 1}, {1, 2}, {10, -5}, {}, {}, 1, 1, 0, {11, -3}},
    // (1, 2), (3, 4) times the per-channel (10, -1).
    {"MulPerChannel",
     LayerKind::Mul,
     {1, 2, 2},
     {1, 1, 2},
     {1, 2, 2},
     {1, 2, 3, 4},
     {10, -1},
     {},
     {},
     1,
     1,
     0,
     {10, -2, 30, -4}},
    {"MulSameShape", LayerKind::Mul, {1, 2, 1}, {1, 2, 1}, {1, 2, 1}, {3, -2}, {0.5f, 4}, {}, {}, 1, 1, 0, {1.5f, -8}},
    // Channel 0 (1, 2, 3, 4) -> 2.5; channel 1 (-1, 1, -3, 3) -> 0.
    {"GlobalAveragePool",
     LayerKind::GlobalAveragePool,
     {2, 2, 2},
     {},
     {1, 1, 2},
     {1, -1, 2, 1, 3, -3, 4, 3},
     {},
     {},
     {},
     1,
     1,
     0,
     {2.5f, 0}},
    // [[0, 4], [8, 12]] doubled: source = (d + 0.5) / 2 - 0.5 = -0.25, 0.25, 0.75, 1.25,
    // clamped to 0 .. 1: weights 0, 0.25, 0.75, 1 along each axis.
    {"ResizeBilinearDoubleHalfPixelClamped",
     LayerKind::ResizeBilinear,
     {2, 2, 1},
     {},
     {4, 4, 1},
     {0, 4, 8, 12},
     {},
     {},
     {},
     1,
     1,
     0,
     {0, 1, 3, 4, 2, 3, 5, 6, 6, 7, 9, 10, 8, 9, 11, 12}},
    // Two pixels (1, 0) and (0, 1), weights per input channel [[1, 2], [3, 4]] and
    // [[10, 20], [30, 40]], bias 0.5: each pixel writes its own 2 x 2 block, unflipped.
    {"TransposeConvBias2x2Stride2",
     LayerKind::TransposeConvBias,
     {1, 2, 2},
     {},
     {2, 4, 1},
     {1, 0, 0, 1},
     {},
     {{1, 2, 2, 2}, {1, 10, 2, 20, 3, 30, 4, 40}},
     {{1}, {0.5f}},
     2,
     2,
     0,
     {1.5f, 2.5f, 10.5f, 20.5f, 3.5f, 4.5f, 30.5f, 40.5f}},
};

class Operator : public testing::TestWithParam<OperatorCase> { };

TEST_P(Operator, GivesTheHandWorkedValues)
{
    const OperatorCase& c = GetParam();
    SegmentationNetwork net;
    net.activations = {c.in, c.out};
    Layer layer;
    layer.kind = c.kind;
    layer.input = 0;
    layer.output = 1;
    if (c.in2.channels > 0) {
        net.activations.push_back(c.in2);
        layer.input2 = 2;
    }
    if (!c.weights.values.empty()) {
        net.constants = {c.weights, c.bias};
        layer.weights = 0;
        layer.bias = 1;
    }
    layer.kernelHeight = layer.kernelWidth = c.kernel;
    layer.strideHeight = layer.strideWidth = c.stride;
    layer.padTop = layer.padLeft = c.pad;
    std::vector<std::vector<float>> act(net.activations.size());
    act[0] = c.input;
    if (layer.input2 >= 0) act[2] = c.input2;
    testsupport::RunReferenceLayer(net, layer, act);
    const std::vector<float>& out = act[1];
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << i;
        EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, Operator, testing::ValuesIn(kOperators),
                         [](const testing::TestParamInfo<OperatorCase>& p) { return std::string(p.param.name); });

TEST(ReferenceLogistic, StaysFiniteAndOrderedOverTheWholeFloatRange)
{
    float previous = -1.0f;
    for (float x :
         {-3.4e38f, -1e30f, -980.0f, -89.0f, -88.0f, -20.0f, -1e-30f, 0.0f, 1e-30f, 17.0f, 88.0f, 400.0f, 3.4e38f}) {
        const float y = testsupport::ReferenceLogistic(x);
        ASSERT_TRUE(std::isfinite(y)) << x;
        EXPECT_GE(y, 0.0f) << x;
        EXPECT_LE(y, 1.0f) << x;
        EXPECT_GE(y, previous) << x;
        previous = y;
    }
    EXPECT_EQ(testsupport::ReferenceLogistic(-3.4e38f), 0.0f);
    EXPECT_EQ(testsupport::ReferenceLogistic(3.4e38f), 1.0f);
}

// The whole network on the tiny model: the output the layers give one after another,
// against a by-hand path through its last two layers from the activation before them.
TEST(ReferenceRun, RunsEveryLayerOfAModelInOrder)
{
    const std::vector<uint8_t> bytes = testsupport::BuildTfliteModel(testsupport::TinyTfliteModel());
    const TfliteReadResult read = ReadTfliteModel(bytes.data(), bytes.size(), "tiny");
    ASSERT_TRUE(read.Ok()) << read.error;
    const SegmentationNetwork& net = read.network;
    std::vector<float> input(4 * 4 * 3);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 11) / 10.0f;
    const auto act = testsupport::RunReferenceActivations(net, input);
    const std::vector<float> out = testsupport::RunReference(net, input);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out, act[static_cast<size_t>(net.output)]);
    for (const Layer& l : net.layers) {
        EXPECT_EQ(static_cast<long long>(act[static_cast<size_t>(l.output)].size()),
                  net.activations[static_cast<size_t>(l.output)].Count());
    }
    // The last two layers by hand: the transposed convolution's output pixel (2y + a,
    // 2x + b) is bias + sum of the resized tensor's pixel (y, x) times w[0, a, b, c]; then
    // the logistic.
    const Layer& transposed = net.layers[net.layers.size() - 2];
    const std::vector<float>& resized = act[static_cast<size_t>(transposed.input)];
    const ConstantTensor& w = net.constants[static_cast<size_t>(transposed.weights)];
    const float bias = net.constants[static_cast<size_t>(transposed.bias)].values[0];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double sum = bias;
            for (int c = 0; c < 4; ++c)
                sum += double(resized[static_cast<size_t>(((y / 2) * 4 + x / 2) * 4 + c)]) *
                    w.values[static_cast<size_t>(((y % 2) * 2 + x % 2) * 4 + c)];
            EXPECT_NEAR(out[static_cast<size_t>(y * 8 + x)], 1.0 / (1.0 + std::exp(-sum)), 1e-6) << y << "," << x;
        }
    }
    EXPECT_THROW(testsupport::RunReference(net, std::vector<float>(47)), std::invalid_argument);
}

} // namespace
