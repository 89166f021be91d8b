// The TensorFlow Lite reader on the two embedded selfie segmentation networks (what each
// must become: layer counts by kind, shapes, the asymmetric SAME padding) and on damaged
// or unsupported models (each a clean failure that says why).
#include "TfliteModelBuilder.h"
#include "fx/segmentation/EmbeddedModels.h"
#include "fx/segmentation/TfliteModelReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

using namespace fx::segmentation;
using testsupport::BuildTfliteModel;

namespace {

// [SECTION] The real networks
struct RealModelCase {
    // Points at one of the embedded models; the case neither copies nor owns the bytes.
    const EmbeddedModel* model;
    // The size expected of both the network's input and its output, in pixels: the mask comes out
    // as large as the image that goes in.
    int height, width;
};

// GoogleTest finds this by argument-dependent lookup and prints the model's name for a failing
// case, instead of a dump of the struct's bytes.
void PrintTo(const RealModelCase& c, std::ostream* os) { *os << c.model->name; }

class RealModel : public testing::TestWithParam<RealModelCase> { };

// Checks the network read from each embedded file as a whole: the layers by kind, the two ends,
// the constants, the execution order and the padding. Checks that later code depends on are
// ASSERTs; the others are EXPECTs, so that one run reports as many differences as it can.
TEST_P(RealModel, BecomesTheNetworkItsOperatorsDescribe)
{
    const RealModelCase c = GetParam();
    const TfliteReadResult read = ReadTfliteModel(*c.model);
    ASSERT_TRUE(read.Ok()) << read.error;
    const SegmentationNetwork& net = read.network;
    EXPECT_EQ(net.name, c.model->name);

    // The operator counts of the file, less the 110 DEQUANTIZE folded into constants.
    std::map<LayerKind, int> kinds;
    // A kind that does not occur gets no entry, so comparing the maps catches an unexpected kind
    // as well as a wrong count.
    for (const Layer& layer : net.layers) ++kinds[layer.kind];
    // The counts add up to 136, which is the 246 operators less the 110 folded ones checked below.
    const std::map<LayerKind, int> expected = {{LayerKind::Conv2D, 43},        {LayerKind::DepthwiseConv2D, 11},
                                               {LayerKind::Relu, 22},          {LayerKind::Add, 14},
                                               {LayerKind::HardSwish, 11},     {LayerKind::Logistic, 11},
                                               {LayerKind::Mul, 10},           {LayerKind::GlobalAveragePool, 10},
                                               {LayerKind::ResizeBilinear, 3}, {LayerKind::TransposeConvBias, 1}};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(net.layers.size(), 246u - 110u);

    // The indices are signed. A negative one becomes a huge size_t, for which at() throws, so a
    // bad index fails the test instead of reading outside the vector.
    const TensorShape in = net.activations.at(static_cast<size_t>(net.input));
    const TensorShape out = net.activations.at(static_cast<size_t>(net.output));
    EXPECT_EQ(in.height, c.height);
    EXPECT_EQ(in.width, c.width);
    EXPECT_EQ(in.channels, 3);
    EXPECT_EQ(out.height, c.height);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(net.layers.back().kind, LayerKind::Logistic);
    EXPECT_EQ(net.layers.back().output, net.output);

    // Weights: 106,401 parameters, all finite, each constant used by a layer.
    long long parameters = 0;
    for (const ConstantTensor& c2 : net.constants) {
        // The product of the dimensions has to match the stored values: the transposed
        // convolution's [1, 2, 2, 16], for example, needs 64 of them.
        long long count = 1;
        for (int d : c2.shape) count *= d;
        EXPECT_EQ(static_cast<long long>(c2.values.size()), count);
        parameters += count;
        // An ASSERT, because a badly decoded tensor would otherwise report thousands of failures.
        for (float v : c2.values) ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(parameters, 106401);

    // Execution order: every layer reads what is the input or was written before, and
    // writes each activation once.
    std::vector<bool> written(net.activations.size(), false);
    // No layer writes the network's input, so it is marked by hand. This also makes a layer that
    // writes to the input fail the check below.
    written[static_cast<size_t>(net.input)] = true;
    for (size_t i = 0; i < net.layers.size(); ++i) {
        const Layer& layer = net.layers[i];
        ASSERT_TRUE(written.at(static_cast<size_t>(layer.input))) << "layer " << i;
        // A negative input2 means that the layer has no second input.
        if (layer.input2 >= 0) {
            ASSERT_TRUE(written.at(static_cast<size_t>(layer.input2))) << "layer " << i;
        }
        // Checked after the inputs and before the output is marked, so a layer that writes over
        // its own input fails too.
        ASSERT_FALSE(written.at(static_cast<size_t>(layer.output))) << "layer " << i;
        written[static_cast<size_t>(layer.output)] = true;
    }

    // The stride-2 layers pad as TensorFlow Lite does: the odd pixel after, so
    // (top, bottom, left, right) = (0, 1, 0, 1) for 3 x 3 and (1, 2, 1, 2) for 5 x 5.
    int strided = 0;
    for (const Layer& layer : net.layers) {
        if (layer.kind != LayerKind::Conv2D && layer.kind != LayerKind::DepthwiseConv2D) continue;
        // With stride 1, SAME needs kernel - 1 pixels in all, split evenly for an odd kernel: 0
        // before for a kernel of 1, 1 for 3 and 2 for 5, which is the kernel halved and rounded
        // down.
        if (layer.strideHeight == 1 && layer.strideWidth == 1) {
            EXPECT_EQ(layer.padTop, layer.kernelHeight / 2);
            EXPECT_EQ(layer.padLeft, layer.kernelWidth / 2);
            continue;
        }
        ++strided;
        // Plain indexing is enough here, as the loop over the execution order has already passed
        // these indices through at().
        const TensorShape src = net.activations[static_cast<size_t>(layer.input)];
        const TensorShape dst = net.activations[static_cast<size_t>(layer.output)];
        EXPECT_EQ(dst.height * 2, src.height);
        EXPECT_EQ(dst.width * 2, src.width);
        // The padding after the image is not read from the layer but derived: the span the windows
        // cover, less the image and the padding before it. From 256 to 128 rows, a kernel of 3
        // gives 127 * 2 + 3 - 256 - 0 = 1, and a kernel of 5 gives 127 * 2 + 5 - 256 - 1 = 2.
        const int bottom = (dst.height - 1) * 2 + layer.kernelHeight - src.height - layer.padTop;
        const int right = (dst.width - 1) * 2 + layer.kernelWidth - src.width - layer.padLeft;
        const int k = layer.kernelHeight;
        // The expectations below treat whatever is not 3 as 5, so another kernel size has to stop
        // the test here.
        ASSERT_TRUE(k == 3 || k == 5) << k;
        EXPECT_EQ(layer.kernelWidth, k);
        EXPECT_EQ(layer.padTop, k == 3 ? 0 : 1);
        EXPECT_EQ(bottom, k == 3 ? 1 : 2);
        EXPECT_EQ(layer.padLeft, k == 3 ? 0 : 1);
        EXPECT_EQ(right, k == 3 ? 1 : 2);
    }
    // Without this count the strided checks would pass unnoticed if no layer had a stride of 2.
    EXPECT_EQ(strided, 4); // the first 3 x 3 convolution and three depthwise ones

    const Layer& transposed = *std::find_if(net.layers.begin(), net.layers.end(),
                                            [](const Layer& l) { return l.kind == LayerKind::TransposeConvBias; });
    // Kernel and stride are equal, so the output blocks of neighbouring input pixels touch without
    // overlapping.
    EXPECT_EQ(transposed.kernelHeight, 2);
    EXPECT_EQ(transposed.strideHeight, 2);
    // The order is output channels, height, width, input channels: one mask channel made from 16.
    EXPECT_EQ(net.constants[static_cast<size_t>(transposed.weights)].shape, (std::vector<int>{1, 2, 2, 16}));
}

// Each case takes its expected size from here and not from the model, so a wrong shape in the file
// or the reader shows up.
INSTANTIATE_TEST_SUITE_P(Embedded, RealModel,
                         testing::Values(RealModelCase{&kSelfieSegmentationModel, 256, 256},
                                         RealModelCase{&kSelfieSegmentationLandscapeModel, 144, 256}),
                         [](const testing::TestParamInfo<RealModelCase>& p) {
                             // GoogleTest needs a distinct name for each case. The height tells
                             // these two apart, but a further model would need a name of its own,
                             // since every height other than 144 gives "General".
                             return p.param.height == 144 ? "Landscape" : "General";
                         });

// The parameterised tests are registered as Embedded/RealModel, so this plain test can use the
// same suite name.
TEST(RealModel, ReadsFromAMisalignedCopy)
{
    // One byte longer than the model. The vector's storage is aligned, so a copy that starts at
    // offset 1 lies on an odd address, and every multi-byte value that was aligned in the file no
    // longer is.
    std::vector<unsigned char> shifted(kSelfieSegmentationModel.size + 1);
    std::memcpy(shifted.data() + 1, kSelfieSegmentationModel.bytes, kSelfieSegmentationModel.size);
    const TfliteReadResult read = ReadTfliteModel(shifted.data() + 1, kSelfieSegmentationModel.size, "shifted");
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(read.network.layers.size(), 136u);
}

// [SECTION] Small models: what is read, and every kind of damage

TfliteReadResult ReadBytes(const std::vector<uint8_t>& bytes, const std::string& name = "test.tflite")
{
    // The name is what the reader puts in front of its error messages. An empty vector arrives as
    // size 0, which the "Empty" case below relies on.
    return ReadTfliteModel(bytes.data(), bytes.size(), name);
}

// The tiny model has 14 operators. The first, DEQUANTIZE, is folded into the constant weights,
// which leaves 13 layers: layer i comes from operator i + 1. AVERAGE_POOL_2D and MEAN both become
// GlobalAveragePool, hence the two in a row.
TEST(TinyModel, ReadsEveryOperatorTheRunnerSupports)
{
    const TfliteReadResult read = ReadBytes(BuildTfliteModel(testsupport::TinyTfliteModel()));
    ASSERT_TRUE(read.Ok()) << read.error;
    const SegmentationNetwork& net = read.network;
    const std::vector<LayerKind> kinds = {LayerKind::Conv2D,
                                          LayerKind::HardSwish,
                                          LayerKind::Relu,
                                          LayerKind::DepthwiseConv2D,
                                          LayerKind::Add,
                                          LayerKind::GlobalAveragePool,
                                          LayerKind::GlobalAveragePool,
                                          LayerKind::Add,
                                          LayerKind::Logistic,
                                          LayerKind::Mul,
                                          LayerKind::ResizeBilinear,
                                          LayerKind::TransposeConvBias,
                                          LayerKind::Logistic};
    // An ASSERT, because the loop and the checks after it index the layers by fixed positions.
    ASSERT_EQ(net.layers.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(net.layers[i].kind, kinds[i]) << "layer " << i;
    // The float16 weights, widened exactly: the pattern -0.5, -0.25, 0, 0.25, 0.5.
    const ConstantTensor& w = net.constants.at(static_cast<size_t>(net.layers[0].weights));
    // 4 filters of 3 x 3 over 3 channels: 4 * 3 * 3 * 3 = 108.
    ASSERT_EQ(w.values.size(), 108u);
    // All five values are exact in float16 and in float32, so they can be compared with == and no
    // tolerance.
    const float steps[5] = {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f};
    for (size_t i = 0; i < w.values.size(); ++i) ASSERT_EQ(w.values[i], steps[i % 5]) << i;
    EXPECT_EQ(w.shape, (std::vector<int>{4, 3, 3, 3}));
    // 3 x 3 stride 2 SAME on 4 x 4: total padding 1, none before.
    EXPECT_EQ(net.layers[0].padTop, 0);
    EXPECT_EQ(net.layers[0].padLeft, 0);
    EXPECT_EQ(net.layers[0].strideHeight, 2);
    // 3 x 3 stride 1 SAME: one before.
    EXPECT_EQ(net.layers[3].padTop, 1);
    // The per-channel factor is the second input of the mul, the 1 x 1 tensor.
    const Layer& mul = net.layers[9];
    EXPECT_EQ(net.activations[static_cast<size_t>(mul.input2)].height, 1);
    EXPECT_EQ(net.activations[static_cast<size_t>(mul.input)].height, 2);
    const TensorShape out = net.activations[static_cast<size_t>(net.output)];
    // The 4 x 4 input is halved to 2 x 2 by the first convolution, resized to 4 x 4 and doubled to
    // 8 x 8 by the transposed convolution.
    EXPECT_EQ(out.height, 8);
    EXPECT_EQ(out.channels, 1);
}

// float16 to float32 across the range: subnormals, the smallest and largest normals.
TEST(TinyModel, WidensFloat16Exactly)
{
    // Each bit pattern with the value it stands for. For 0x3555 the exponent field is 13 and the
    // fraction 341, so the value is (1 + 341/1024) * 2^(13 - 15) = 1365/4096. Subnormals have no
    // implicit 1: 0x03ff is 1023 * 2^-24.
    const std::vector<std::pair<uint16_t, float>> halves = {
        {0x0001, std::ldexp(1.0f, -24)},           // smallest subnormal
        {0x03ff, 1023.0f * std::ldexp(1.0f, -24)}, // largest subnormal
        {0x0400, std::ldexp(1.0f, -14)},           // smallest normal
        {0x3c00, 1.0f},
        {0x3555, 1365.0f / 4096.0f}, // 0.333251953125
        {0x7bff, 65504.0f},          // largest
        {0x8000, -0.0f},
        {0xc000, -2.0f},
        {0x8001, -std::ldexp(1.0f, -24)},
    };
    testsupport::TfliteModelDescription description = testsupport::TinyTfliteModel();
    // The tensor's shape still calls for 108 values, so the nine patterns are followed by 99
    // zeros.
    std::vector<uint16_t> raw(108, 0);
    for (size_t i = 0; i < halves.size(); ++i) raw[i] = halves[i].first;
    // Tensor 1 is the float16 input of DEQUANTIZE. Its widened values are what layer 0 refers to
    // as its weights.
    description.tensors[1].data = testsupport::Float16Bytes(raw);
    const TfliteReadResult read = ReadBytes(BuildTfliteModel(description));
    ASSERT_TRUE(read.Ok()) << read.error;
    const ConstantTensor& w = read.network.constants.at(static_cast<size_t>(read.network.layers[0].weights));
    for (size_t i = 0; i < halves.size(); ++i) {
        EXPECT_EQ(w.values[i], halves[i].second) << std::hex << halves[i].first;
        // -0.0f == 0.0f holds, so the comparison above cannot tell whether 0x8000 kept its sign;
        // the sign bit can.
        EXPECT_EQ(std::signbit(w.values[i]), std::signbit(halves[i].second)) << std::hex << halves[i].first;
    }
}

// One way to spoil the tiny model. The edit is made to the description before it is turned into
// bytes, so a case can break a single rule and keep the rest of the file consistent.
struct DamageCase {
    // Also the suffix of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::function<void(testsupport::TfliteModelDescription&)> damage;
    const char* reason; // a part of the message
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

using testsupport::Float16Bytes;
using testsupport::Float32Bytes;
using testsupport::Int32Bytes;

// Operator numbers in the tiny model: 0 DEQUANTIZE, 1 CONV_2D, 2 HARD_SWISH, 3 RELU,
// 4 DEPTHWISE_CONV_2D, 5 ADD, 6 AVERAGE_POOL_2D, 7 MEAN, 8 ADD, 9 LOGISTIC, 10 MUL,
// 11 RESIZE_BILINEAR, 12 the transposed convolution, 13 LOGISTIC.
const DamageCase kDamage[] = {
    {"UnknownOperator", [](auto& m) { m.operators[3].code = 200; }, "operator 3 (code 200): not supported"},
    {"UnknownCustomOperator", [](auto& m) { m.operators[12].customCode = "MaxPoolingWithArgmax2D"; },
     "custom operator \"MaxPoolingWithArgmax2D\" is not supported"},
    {"OperatorCodeIndexOutOfRange", [](auto& m) { m.operators[2].opcodeIndexOffset = 1000; },
     "operator code index 1002 out of range (14 codes)"},
    {"SchemaVersion", [](auto& m) { m.version = 2; }, "schema version 2, not 3"},
    {"TwoSubgraphs", [](auto& m) { m.subgraphs = 2; }, "2 subgraphs, not 1"},
    {"NoSubgraph", [](auto& m) { m.subgraphs = 0; }, "0 subgraphs, not 1"},
    {"TwoInputs",
     [](auto& m) {
         // Tensor 4 is the convolution's output. It exists, so the count of inputs is what fails.
         m.inputs = {0, 4};
     },
     "2 inputs and 1 outputs"},
    {"InputOfFourChannels",
     [](auto& m) {
         // The convolution's weights would not fit 4 channels either; the expected message fixes
         // that the network's input is judged first.
         m.tensors[0].shape = {1, 4, 4, 4};
     },
     "the input does not have 3 channels"},
    {"OutputOfTwoChannels",
     [](auto& m) {
         // To reach the check on the network's output, the layers before it have to stay valid. So
         // the logistic's input and output both get 2 channels, and the transposed convolution
         // gets weights [2, 2, 2, 4], which are 32 values, and a bias of 2.
         m.tensors[21].shape = m.tensors[22].shape = {1, 8, 8, 2};
         m.tensors[19].shape = {2, 2, 2, 4};
         m.tensors[19].data = Float32Bytes(std::vector<float>(32, 0.5f));
         m.tensors[20].shape = {2};
         m.tensors[20].data = Float32Bytes({0.f, 0.f});
     },
     "the output does not have 1 channel"},
    {"OutputNeverWritten",
     [](auto& m) {
         // Tensor 5 is written by operator 2. Keeping just operators 0 and 1 leaves the declared
         // output without a writer.
         m.outputs = {5};
         m.operators.erase(m.operators.begin() + 2, m.operators.end());
     },
     "tensor 5 is read before any operator writes it"},
    {"TensorIndexOutOfRange", [](auto& m) { m.operators[3].inputs = {99}; },
     "operator 3 (RELU): tensor index 99 out of range (23 tensors)"},
    {"NegativeTensorIndex", [](auto& m) { m.operators[3].inputs = {-1}; }, "tensor index -1 out of range"},
    {"ReadBeforeWritten", [](auto& m) { std::swap(m.operators[2], m.operators[3]); },
     "operator 2 (RELU): tensor 5 is read before any operator writes it"},
    {"WrittenTwice", [](auto& m) { m.operators[3].outputs = {4}; }, "operator 3 (RELU): tensor 4 is written twice"},
    {"InputWritten", [](auto& m) { m.operators[3].outputs = {0}; }, "tensor 0 is written twice"},
    {"ConstantWritten", [](auto& m) { m.operators[3].outputs = {7}; },
     "tensor 7 is a constant and an operator's output"},
    {"TwoOutputs",
     [](auto& m) {
         m.operators[3].outputs = {6, 5};
     },
     "has 2 outputs, not 1"},
    {"NoInputs", [](auto& m) { m.operators[3].inputs = {}; }, "has no inputs"},
    {"DimensionZero",
     [](auto& m) {
         m.tensors[5].shape = {1, 0, 2, 4};
     },
     "tensor 5 has a dimension of 0"},
    {"DimensionNegative",
     [](auto& m) {
         m.tensors[5].shape = {1, -2, 2, 4};
     },
     "tensor 5 has a dimension of -2"},
    {"RankFive",
     [](auto& m) {
         m.tensors[5].shape = {1, 1, 2, 2, 4};
     },
     "tensor 5 has rank 5"},
    {"RankZero", [](auto& m) { m.tensors[5].shape = {}; }, "tensor 5 has rank 0"},
    {"ActivationNotNhwc",
     [](auto& m) {
         // Still 16 values, as in [1, 2, 2, 4], so the missing batch dimension is the one thing
         // wrong.
         m.tensors[5].shape = {2, 2, 4};
     },
     "activation tensor 5 has shape [2,2,4]"},
    {"BatchOfTwo",
     [](auto& m) {
         m.tensors[5].shape = {2, 2, 2, 4};
     },
     "activation tensor 5 has shape [2,2,2,4]"},
    {"TensorOverTheCap",
     [](auto& m) {
         // 4096 * 4097 is 16,781,312, a single row of 4096 values over the cap of 4096 * 4096.
         m.tensors[5].shape = {1, 4096, 4097, 1};
     },
     "tensor 5 has more than 16777216 values"},
    {"ProductOverflowingInt32",
     [](auto& m) {
         // The product is 2^64, which wraps to 0 in 64 bits, and the first two factors alone wrap
         // to 0 in 32. A limit compared with the finished product would let it through; it has to
         // be applied while multiplying.
         m.tensors[5].shape = {65536, 65536, 65536, 65536};
     },
     "tensor 5 has more than 16777216 values"},
    {"NetworkOverTheCap",
     [](auto& m) {
         // Six activations of 2048 x 2048 x 3 (12.6 million values each), a chain of relus.
         m.tensors.assign(6, {{1, 2048, 2048, 3}});
         // Each tensor is under the cap for a single one. Five hold 62,914,560 values, still under
         // 67,108,864; the sixth brings the sum to 75,497,472. That one is the output of operator
         // 4, which is why the message names it.
         m.inputs = {0};
         m.outputs = {5};
         m.operators.clear();
         for (int i = 0; i < 5; ++i) m.operators.push_back({19, {i}, {i + 1}});
     },
     "operator 4 (RELU): more than 67108864 values in the network's tensors"},
    {"ActivationOfFloat16", [](auto& m) { m.tensors[5].type = 1; }, "activation tensor 5 is not float32 (type 1)"},
    {"DataOfTheWrongSize",
     [](auto& m) {
         m.tensors[3].data = Float32Bytes({1.f, 2.f, 3.f});
     },
     "tensor 3 [4] holds 12 bytes, not 16"},
    {"DataOfAnUnknownType", [](auto& m) { m.tensors[3].type = 9; }, "tensor 3 is of unsupported type 9"},
    {"DataOutsideTheFlatBuffer", [](auto& m) { m.tensors[3].bufferOffset = 4096; }, "lies outside the FlatBuffer"},
    {"WeightsWithoutData",
     [](auto& m) {
         // Tensor 5 has been written by then, so the order of execution is fine; it is an
         // activation in the place of the weights, tensor 7.
         m.operators[4].inputs = {6, 5, 8};
     },
     "tensor 5 should be constant weights but holds no data"},
    {"Float16WeightsWithoutDequantize",
     [](auto& m) {
         // Tensor 1 is the raw float16 data; the convolution normally takes tensor 2, the output
         // of DEQUANTIZE.
         m.operators[1].inputs = {0, 1, 3};
     },
     "constant tensor 1 is of type 1, not float32"},
    {"Float16Infinity", [](auto& m) { m.tensors[1].data = Float16Bytes(std::vector<uint16_t>(108, 0x7c00)); },
     "operator 0 (DEQUANTIZE): float16 weight 0 is infinite or not a number"},
    {"Float16NaN",
     [](auto& m) {
         std::vector<uint16_t> h(108, 0x3c00);
         // All exponent bits set and a fraction that is not zero make a NaN. The others are 1.0,
         // so the message has to find index 17.
         h[17] = 0xfe01;
         m.tensors[1].data = Float16Bytes(h);
     },
     "float16 weight 17 is infinite or not a number"},
    {"Float32NaN",
     [](auto& m) {
         m.tensors[3].data = Float32Bytes({0.f, std::nanf(""), 0.f, 0.f});
     },
     "constant tensor 3 holds a value that is not finite"},
    {"DequantizeOfAnActivation", [](auto& m) { m.operators[0].inputs = {0}; }, "input is not constant float16 data"},
    {"DequantizeToAnotherShape",
     [](auto& m) {
         m.tensors[2].shape = {4, 3, 3, 1};
     },
     "output [4,3,3,1] is not a float32 tensor of the input's shape [4,3,3,3]"},
    {"ConvWeightsForOtherChannels",
     [](auto& m) {
         // The input and output of DEQUANTIZE change together, and the data shrinks to 72 values
         // of 2 bytes. Otherwise the folding or the size check would fail before the convolution
         // is looked at.
         m.tensors[1].shape = m.tensors[2].shape = {4, 3, 3, 2};
         m.tensors[1].data.resize(4 * 3 * 3 * 2 * 2);
     },
     "weights [4,3,3,2] do not fit 3 channels in, 4 out"},
    {"ConvWeightsOfRank3",
     [](auto& m) {
         // Tensor 7 holds the depthwise weights. [3, 3, 4] has as many values as [1, 3, 3, 4], so
         // the data still fits and the rank is what fails.
         m.tensors[7].shape = {3, 3, 4};
     },
     "weights are not of rank 4"},
    {"ConvBiasOfTheWrongLength",
     [](auto& m) {
         // Shape and data grow together, so the check of the byte count passes and the bias length
         // is reached.
         m.tensors[3].shape = {5};
         m.tensors[3].data = Float32Bytes({0.f, 0.f, 0.f, 0.f, 0.f});
     },
     "bias does not have 4 values"},
    {"ConvBiasMissing",
     [](auto& m) {
         m.operators[1].inputs = {0, 2};
     },
     "operator 1 (CONV_2D): has 2 inputs, not 3"},
    {"ConvOutputOfTheWrongSize",
     [](auto& m) {
         // The activations of this size change together, so that they agree with each other and
         // disagree just with what the convolution computes: 4 halved is 2.
         for (int t : {4, 5, 6, 9, 10, 16}) m.tensors[static_cast<size_t>(t)].shape = {1, 3, 3, 4};
     },
     "output is 3 x 3, the operator makes 2 x 2"},
    {"ConvStrideZero", [](auto& m) { m.operators[1].options[1].value = 0; }, "stride 0 is not positive"},
    {"ConvUnknownPadding", [](auto& m) { m.operators[1].options[0].value = 2; }, "padding 2 is neither SAME nor VALID"},
    {"ConvValidKernelLargerThanInput",
     [](auto& m) {
         // Value 1 is VALID in this options table. Without padding, a kernel of 3 has no position
         // on a 2 x 2 input.
         m.operators[1].options[0].value = 1;
         m.tensors[0].shape = {1, 2, 2, 3};
     },
     "kernel 3 is larger than its input 2 without padding"},
    {"ConvFusedRelu", [](auto& m) { m.operators[1].options[3].value = 1; }, "fused activation 1 is not supported"},
    {"ConvDilated",
     [](auto& m) {
         // The tiny model does not set this option, so it is added here where other cases edit an
         // existing one.
         m.operators[1].options.push_back({4, 4, 2});
     },
     "dilation is not supported"},
    {"ConvWithoutOptions", [](auto& m) { m.operators[1].optionsType = 0; }, "operator 1 (CONV_2D): no options"},
    {"ConvWithAddOptions", [](auto& m) { m.operators[1].optionsType = 11; }, "options of type 11 where type 1 belongs"},
    // Pool options have an int32 where the convolution's have an int8: the verifier,
    // which checks the options by their stated type, finds it out of place.
    {"ConvWithPoolOptions", [](auto& m) { m.operators[1].optionsType = 5; }, "damaged: the FlatBuffer does not verify"},
    {"DepthwiseMultiplierTwo", [](auto& m) { m.operators[4].options[3].value = 2; }, "depth multiplier 2 is not 1"},
    {"DepthwiseWeightsForOtherChannels",
     [](auto& m) {
         // 1 * 3 * 3 * 2 = 18 floats, hence the 72 bytes below.
         m.tensors[7].shape = {1, 3, 3, 2};
         m.tensors[7].data.resize(18 * 4);
     },
     "weights [1,3,3,2] do not fit 4 channels in, 4 out"},
    {"ElementwiseShapeChange",
     [](auto& m) {
         m.tensors[5].shape = {1, 2, 2, 3};
     },
     "operator 2 (HARD_SWISH): output shape differs from the input's"},
    {"AddOfDifferentShapes",
     [](auto& m) {
         // Tensor 9 is 2 x 2 x 4 and the network's input 4 x 4 x 3. Both are available at this
         // point, so the shapes alone are at fault.
         m.operators[5].inputs = {9, 0};
     },
     "input shapes do not fit each other"},
    {"AddFusedRelu6", [](auto& m) { m.operators[5].options[0].value = 3; }, "fused activation 3 is not supported"},
    {"MulOfOtherChannels",
     [](auto& m) {
         // The whole chain from the MEAN output to the factor of the MUL has 3 channels. The
         // expected message is that of a global pool: the wrong count is caught where tensor 13 is
         // written, before the MUL is reached.
         m.tensors[15].shape = {1, 1, 1, 3};
         m.tensors[14].shape = {1, 1, 1, 3};
         m.tensors[13].shape = {1, 1, 1, 3};
     },
     "output is not [1, 1, 1, 4]"},
    {"PoolNotGlobal", [](auto& m) { m.operators[6].options[3].value = 1; }, "only global pooling is supported"},
    {"PoolSame", [](auto& m) { m.operators[6].options[0].value = 0; }, "only global pooling is supported"},
    {"PoolOutputNotOneByOne",
     [](auto& m) {
         m.tensors[11].shape = {1, 2, 1, 4};
     },
     "output is not [1, 1, 1, 4]"},
    {"MeanOverOtherAxes",
     [](auto& m) {
         // Still two int32 values, so the vector itself is accepted and the choice of axes is
         // refused: 3 is the channel axis.
         m.tensors[12].data = Int32Bytes({1, 3});
     },
     "only the mean over axes 1 and 2 is supported"},
    {"MeanAxesNotConstant",
     [](auto& m) {
         // Tensor 11 is the output of the pooling before it, an activation without data.
         m.operators[7].inputs = {10, 11};
     },
     "tensor 11 should be a constant int32 vector of 2 values"},
    {"MeanDroppingDimensions", [](auto& m) { m.operators[7].options[0].value = 0; }, "keep_dims is false"},
    {"ResizeAlignCorners", [](auto& m) { m.operators[11].options[0].value = 1; },
     "only half-pixel centres without corner alignment are supported"},
    {"ResizeWithoutHalfPixelCentres", [](auto& m) { m.operators[11].options[1].value = 0; },
     "only half-pixel centres without corner alignment are supported"},
    {"ResizeToAnotherSize",
     [](auto& m) {
         // The values are height, then width; the output tensor keeps its 4 x 4.
         m.tensors[17].data = Int32Bytes({4, 5});
     },
     "output 4 x 4 x 4 is not the size 4 x 5"},
    {"ResizeSizeOfThreeValues",
     [](auto& m) {
         m.tensors[17].shape = {3};
         m.tensors[17].data = Int32Bytes({4, 4, 1});
     },
     "tensor 17 should be a constant int32 vector of 2 values"},
    {"TransposeOptionsShort", [](auto& m) { m.operators[12].customOptions.resize(11); },
     "custom options are 11 bytes, not 12"},
    {"TransposeOptionsMissing", [](auto& m) { m.operators[12].customOptions.clear(); },
     "custom options are 0 bytes, not 12"},
    {"TransposePaddingOfTheSchema",
     [](auto& m) {
         // The custom options count from 1 for SAME, unlike the convolution's options, where SAME
         // is 0. A reader that used one numbering for both would accept this.
         m.operators[12].customOptions = Int32Bytes({0, 2, 2});
     },
     "padding 0 is neither SAME (1) nor VALID (2)"},
    {"TransposeKernelOverlapping",
     [](auto& m) {
         // The three values are padding, stride width and stride height, while the message gives
         // height x width: {1, 1, 2} reads as stride 2 x 1. With a kernel 2 wide, neighbouring
         // output blocks would then overlap.
         m.operators[12].customOptions = Int32Bytes({1, 1, 2});
     },
     "kernel 2 x 2 differs from the stride 2 x 1"},
    {"TransposeOutputOfTheWrongSize",
     [](auto& m) {
         m.tensors[21].shape = m.tensors[22].shape = {1, 8, 7, 1};
     },
     "output is 8 x 7, the operator makes 8 x 8"},
    {"TransposeWeightsForOtherChannels",
     [](auto& m) {
         m.tensors[19].shape = {1, 2, 2, 3};
         m.tensors[19].data.resize(12 * 4);
     },
     "weights do not fit 4 channels in, 1 out"},
};

class Damaged : public testing::TestWithParam<DamageCase> { };

// Starts each case from a fresh tiny model, applies its one damage and reads the result. Besides
// the reason, it holds every failure to the same form: the model's name in front, one line, and no
// partly filled network.
TEST_P(Damaged, FailsWithItsReason)
{
    testsupport::TfliteModelDescription description = testsupport::TinyTfliteModel();
    GetParam().damage(description);
    const TfliteReadResult read = ReadBytes(BuildTfliteModel(description), "tiny.tflite");
    ASSERT_FALSE(read.Ok());
    EXPECT_NE(read.error.find(GetParam().reason), std::string::npos) << read.error;
    // Searching backwards from position 0 can match at the start alone, so this tests for the
    // prefix.
    EXPECT_EQ(read.error.rfind("tiny.tflite: ", 0), 0u) << read.error;
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
    // A caller that overlooks the error finds nothing to run, not even the layers read before the
    // failure.
    EXPECT_TRUE(read.network.layers.empty() && read.network.activations.empty() && read.network.constants.empty());
}

INSTANTIATE_TEST_SUITE_P(TinyModel, Damaged, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// Damage to the bytes themselves, on the real network and on the tiny one.
struct ByteDamageCase {
    const char* name;
    // Takes the bytes by value and returns the damaged copy, so the result may have another
    // length.
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
    // The whole message after the name, compared for equality, where DamageCase gives a part of
    // it.
    const char* reason;
};

const ByteDamageCase kByteDamage[] = {
    {"Empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>(); }, "too short to be a model (0 bytes)"},
    {"SevenBytes",
     [](std::vector<uint8_t> b) {
         // The root offset takes bytes 0 to 3 and the identifier bytes 4 to 7, so seven bytes end
         // inside the identifier.
         b.resize(7);
         return b;
     },
     "too short to be a model (7 bytes)"},
    {"NoIdentifier",
     [](std::vector<uint8_t> b) {
         b[4] = 'X';
         return b;
     },
     "not a TensorFlow Lite model (no TFL3 identifier)"},
    {"TruncatedToHalf",
     [](std::vector<uint8_t> b) {
         // The root offset and the identifier survive, so the verifier has to find this one.
         b.resize(b.size() / 2);
         return b;
     },
     "damaged: the FlatBuffer does not verify"},
    {"TruncatedByOneByte",
     [](std::vector<uint8_t> b) {
         b.pop_back();
         return b;
     },
     "damaged: the FlatBuffer does not verify"},
    {"RootOffsetPastTheEnd",
     [](std::vector<uint8_t> b) {
         // Offsets in a FlatBuffer count from their own position, and the root offset sits at 0.
         // Its value is therefore the root's position, here the first byte after the buffer.
         const uint32_t past = static_cast<uint32_t>(b.size());
         std::memcpy(b.data(), &past, 4);
         return b;
     },
     "damaged: the FlatBuffer does not verify"},
    {"FlippedVtableOffset",
     [](std::vector<uint8_t> b) {
         uint32_t root;
         std::memcpy(&root, b.data(), 4);
         // Little-endian, so byte 3 is the highest one and 0x80 its sign bit: the offset moves by
         // 2^31.
         b[root + 3] ^= 0x80; // the root table's offset to its vtable, far out of the buffer
         return b;
     },
     "damaged: the FlatBuffer does not verify"},
    {"VtableOffsetMisaligned",
     [](std::vector<uint8_t> b) {
         uint32_t root;
         std::memcpy(&root, b.data(), 4);
         // Moves the vtable by one byte. It still lies within or next to the buffer, so it is the
         // alignment of its 16-bit entries that is broken.
         b[root] ^= 0x01;
         return b;
     },
     "damaged: the FlatBuffer does not verify"},
};

struct ByteDamageOnModel {
    ByteDamageCase damage;
    bool real;
};

void PrintTo(const ByteDamageOnModel& c, std::ostream* os) { *os << c.damage.name << (c.real ? " (real)" : " (tiny)"); }

class DamagedBytes : public testing::TestWithParam<ByteDamageOnModel> { };

TEST_P(DamagedBytes, FailWithTheirReason)
{
    const ByteDamageOnModel c = GetParam();
    std::vector<uint8_t> bytes = c.real
        ? std::vector<uint8_t>(kSelfieSegmentationModel.bytes,
                               kSelfieSegmentationModel.bytes + kSelfieSegmentationModel.size)
        : BuildTfliteModel(testsupport::TinyTfliteModel());
    bytes = c.damage.damage(bytes);
    const TfliteReadResult read = ReadBytes(bytes, "damaged.tflite");
    ASSERT_FALSE(read.Ok());
    // The full text is compared, so a failure for another reason does not count.
    EXPECT_EQ(read.error, std::string("damaged.tflite: ") + c.damage.reason);
}

// Pairs every kind of damage with both models: 8 kinds make 16 cases.
std::vector<ByteDamageOnModel> ByteDamageCases()
{
    std::vector<ByteDamageOnModel> cases;
    for (const ByteDamageCase& d : kByteDamage) {
        cases.push_back({d, true});
        cases.push_back({d, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Models, DamagedBytes, testing::ValuesIn(ByteDamageCases()),
                         [](const testing::TestParamInfo<ByteDamageOnModel>& p) {
                             // The damage name occurs once for each model, so the suffix is needed
                             // to keep the test names distinct.
                             return std::string(p.param.damage.name) + (p.param.real ? "_Real" : "_Tiny");
                         });

// A table field whose offset lies just past the end of the buffer: the verifier must see
// that the offset itself does not fit before anything reads it (the sanitizer build
// reports the read past the end otherwise).
TEST(DamagedBytes, FieldPastTheEndFailsWithoutReadingIt)
{
    std::vector<uint8_t> bytes = BuildTfliteModel(testsupport::TinyTfliteModel());
    uint32_t root;
    std::memcpy(&root, bytes.data(), 4);
    int32_t toVtable;
    std::memcpy(&toVtable, bytes.data() + root, 4);
    // A table begins with a signed offset that is subtracted to reach its vtable. If it is
    // negative, the cast wraps, and the unsigned subtraction wraps back to a position after the
    // root.
    const size_t vtable = root - static_cast<size_t>(toVtable);
    for (int field : {1, 2, 4}) { // operator codes, subgraphs, buffers: vectors of tables
        std::vector<uint8_t> damaged = bytes;
        // Field offsets count from the table's start, so root + offset is exactly the buffer's
        // size. A vtable entry has 16 bits; this holds as long as the tiny model ends less than
        // 65,536 bytes after its root table.
        const uint16_t offset = static_cast<uint16_t>(damaged.size() - root);
        // A vtable opens with two 16-bit sizes, its own and the table's, followed by one 16-bit
        // entry for each field: the entry of field 4 is 12 bytes in.
        std::memcpy(damaged.data() + vtable + 4 + 2 * field, &offset, 2);
        // Copied to a buffer of exactly its size, so that a read past the end is one.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[damaged.size()]);
        std::memcpy(exact.get(), damaged.data(), damaged.size());
        const TfliteReadResult read = ReadTfliteModel(exact.get(), damaged.size(), "end.tflite");
        // The message is compared without asking Ok() first: a successful read would have to carry
        // this same text to pass. An EXPECT lets the remaining fields run.
        EXPECT_EQ(read.error, "end.tflite: damaged: the FlatBuffer does not verify") << "field " << field;
    }
}

// Every single-byte change of the tiny model reads cleanly: a network whose every index
// is in range, or a one-line reason (the sanitizer build checks the reads on the way).
TEST(DamagedBytes, EverySingleByteChangeReadsCleanly)
{
    const std::vector<uint8_t> model = BuildTfliteModel(testsupport::TinyTfliteModel());
    int failures = 0;
    for (size_t at = 0; at < model.size(); ++at) {
        // The lowest bit, the highest bit and all bits: 0x03 becomes 0x02, 0x83 and 0xfc. None of
        // the masks is 0, so each one really changes the byte.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xff)}) {
            std::vector<uint8_t> bytes = model;
            bytes[at] ^= flip;
            const TfliteReadResult read = ReadBytes(bytes);
            if (!read.Ok()) {
                ++failures;
                ASSERT_EQ(read.error.find('\n'), std::string::npos) << read.error;
                ASSERT_TRUE(read.network.layers.empty());
                continue;
            }
            // Some changes leave a valid model, such as another finite weight. Then the contents
            // are free to differ, but the indices have to stay in range.
            const SegmentationNetwork& net = read.network;
            const auto activation = [&](int i) { return i >= 0 && static_cast<size_t>(i) < net.activations.size(); };
            const auto constant = [&](int i) { return i >= 0 && static_cast<size_t>(i) < net.constants.size(); };
            ASSERT_TRUE(activation(net.input) && activation(net.output)) << at;
            for (const Layer& l : net.layers) {
                ASSERT_TRUE(activation(l.input) && activation(l.output)) << at;
                // Negative stands for an absent input, weight or bias, so it passes; an index from
                // 0 up has to exist.
                ASSERT_TRUE(l.input2 < 0 || activation(l.input2)) << at;
                ASSERT_TRUE(l.weights < 0 || constant(l.weights)) << at;
                ASSERT_TRUE(l.bias < 0 || constant(l.bias)) << at;
            }
        }
    }
    // Most changes break something the reader checks.
    EXPECT_GT(failures, static_cast<int>(model.size()));
}

} // namespace
