// The GPU runner against the CPU reference (tests/support/ReferenceNetwork): each layer
// kind on small networks built here (odd sizes, TensorFlow Lite's asymmetric SAME
// padding, channel counts that are not a multiple of four, the merged passes), and both
// selfie networks on photos with people and one without. Then what a host relies on:
// shared weights, release and set-up again, other contexts, bad inputs, bad networks,
// and the GL state around a run.
#include "GpuTest.h"
#include "ReferenceNetwork.h"
#include "ffgl/FFGLShader.h"
#include "ffgl/RenderTarget.h"
#include "fx/segmentation/GpuNetwork.h"
#include "fx/segmentation/NetworkPlan.h"
#include "fx/segmentation/NetworkWeights.h"
#include "fx/segmentation/TfliteModelReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace fx::segmentation;

namespace {

// [SECTION] Networks built in the test

// Deterministic values in [-1, 1).
class Noise {
public:
    explicit Noise(unsigned seed) : mState(seed * 2654435761u + 1u) {}
    float Next()
    {
        mState = mState * 1664525u + 1013904223u;
        return static_cast<float>(mState >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }

private:
    unsigned mState;
};

// Padding before, TensorFlow Lite's SAME rule.
int SamePadBefore(int in, int out, int kernel, int stride) { return std::max(0, (out - 1) * stride + kernel - in) / 2; }

class NetBuilder {
public:
    explicit NetBuilder(TensorShape input, unsigned seed = 1) : mNoise(seed)
    {
        net.input = Tensor(input);
        net.name = "test";
    }

    int Tensor(TensorShape s)
    {
        net.activations.push_back(s);
        return static_cast<int>(net.activations.size()) - 1;
    }
    const TensorShape& Shape(int t) const { return net.activations[static_cast<size_t>(t)]; }

    int Constant(std::vector<int> shape, float scale = 1.0f)
    {
        ConstantTensor c;
        c.shape = shape;
        size_t n = 1;
        for (int d : shape) n *= static_cast<size_t>(d);
        for (size_t i = 0; i < n; ++i) c.values.push_back(scale * mNoise.Next());
        net.constants.push_back(c);
        return static_cast<int>(net.constants.size()) - 1;
    }

    // Conv2D or DepthwiseConv2D with SAME padding.
    int Conv(int in, int outChannels, int kernel, int stride, bool depthwise = false)
    {
        const TensorShape& s = Shape(in);
        Layer l;
        l.kind = depthwise ? LayerKind::DepthwiseConv2D : LayerKind::Conv2D;
        l.input = in;
        const TensorShape out{(s.height + stride - 1) / stride, (s.width + stride - 1) / stride,
                              depthwise ? s.channels : outChannels};
        l.kernelHeight = l.kernelWidth = kernel;
        l.strideHeight = l.strideWidth = stride;
        l.padTop = SamePadBefore(s.height, out.height, kernel, stride);
        l.padLeft = SamePadBefore(s.width, out.width, kernel, stride);
        const float scale = 1.0f / std::sqrt(static_cast<float>(kernel * kernel * (depthwise ? 1 : s.channels)));
        l.weights = depthwise ? Constant({1, kernel, kernel, s.channels}, scale)
                              : Constant({outChannels, kernel, kernel, s.channels}, scale);
        l.bias = Constant({out.channels}, 0.5f);
        return Add(l, out);
    }
    int Depthwise(int in, int kernel, int stride) { return Conv(in, 0, kernel, stride, true); }

    // Output `stride` times the input's size.
    int TransposeConv(int in, int outChannels, int kernel = 2, int stride = 2, int pad = 0)
    {
        const TensorShape& s = Shape(in);
        Layer l;
        l.kind = LayerKind::TransposeConvBias;
        l.input = in;
        l.kernelHeight = l.kernelWidth = kernel;
        l.strideHeight = l.strideWidth = stride;
        l.padTop = l.padLeft = pad;
        l.weights = Constant({outChannels, kernel, kernel, s.channels});
        l.bias = Constant({outChannels}, 0.5f);
        return Add(l, {stride * s.height, stride * s.width, outChannels});
    }

    int Unary(LayerKind kind, int in)
    {
        Layer l;
        l.kind = kind;
        l.input = in;
        return Add(l, Shape(in));
    }

    // Add or Mul; the output has the shape of the larger input.
    int Binary(LayerKind kind, int a, int b)
    {
        Layer l;
        l.kind = kind;
        l.input = a;
        l.input2 = b;
        const TensorShape& sa = Shape(a);
        const TensorShape& sb = Shape(b);
        return Add(l, sa.height * sa.width >= sb.height * sb.width ? sa : sb);
    }

    int Mean(int in)
    {
        Layer l;
        l.kind = LayerKind::GlobalAveragePool;
        l.input = in;
        return Add(l, {1, 1, Shape(in).channels});
    }

    int Resize(int in, int height, int width)
    {
        Layer l;
        l.kind = LayerKind::ResizeBilinear;
        l.input = in;
        return Add(l, {height, width, Shape(in).channels});
    }

    // A squeeze-and-excite gate of `x`: mean, 1x1 down, ReLU, 1x1 up, logistic.
    int Gate(int x, int hidden)
    {
        const int mid = Unary(LayerKind::Relu, Conv(Mean(x), hidden, 1, 1));
        return Unary(LayerKind::Logistic, Conv(mid, Shape(x).channels, 1, 1));
    }

    SegmentationNetwork Done(int output)
    {
        net.output = output;
        return net;
    }

    SegmentationNetwork net;

private:
    int Add(Layer l, TensorShape out)
    {
        l.output = Tensor(out);
        net.layers.push_back(l);
        return l.output;
    }

    Noise mNoise;
};

struct NetCase {
    const char* name;
    TensorShape input;
    std::function<int(NetBuilder&, int)> build; // from the input tensor to the output
    float inputScale = 1.0f;                     // input values in [0, inputScale)
};

const NetCase kNetCases[] = {
    // 3x3 stride 2 on an even size: SAME pads 0 before and 1 after, rows and columns.
    {"Conv3x3Stride2AsymmetricPadding", {8, 10, 3}, [](NetBuilder& b, int x) { return b.Conv(x, 6, 3, 2); }},
    // 5x5 stride 2: 1 before and 2 after the rows, 2 and 2 around the columns.
    {"Conv5x5Stride2", {10, 7, 3}, [](NetBuilder& b, int x) { return b.Conv(x, 5, 5, 2); }},
    {"Conv3x3Stride1OddSize", {7, 5, 2}, [](NetBuilder& b, int x) { return b.Conv(x, 3, 3, 1); }},
    // Seven channels in (two slices, the last one short), five out.
    {"Conv1x1SevenToFive", {5, 6, 3}, [](NetBuilder& b, int x) { return b.Conv(b.Conv(x, 7, 1, 1), 5, 1, 1); }},
    {"Depthwise3x3Stride1", {6, 5, 3}, [](NetBuilder& b, int x) { return b.Depthwise(b.Conv(x, 6, 1, 1), 3, 1); }},
    {"Depthwise5x5Stride2", {9, 8, 3}, [](NetBuilder& b, int x) { return b.Depthwise(b.Conv(x, 6, 1, 1), 5, 2); }},
    {"Depthwise3x3Stride2EvenSize", {8, 6, 3},
        [](NetBuilder& b, int x) { return b.Depthwise(b.Conv(x, 5, 1, 1), 3, 2); }},
    {"TransposeConvBias", {5, 3, 3}, [](NetBuilder& b, int x) { return b.TransposeConv(b.Conv(x, 6, 1, 1), 3); }},
    // Overlapping taps and padding: 3x3 stride 2, one pixel cut before.
    {"TransposeConvOverlapping", {4, 5, 3},
        [](NetBuilder& b, int x) { return b.TransposeConv(b.Conv(x, 5, 1, 1), 2, 3, 2, 1); }},
    {"TransposeConvStride3", {3, 4, 3},
        [](NetBuilder& b, int x) { return b.TransposeConv(b.Conv(x, 4, 1, 1), 3, 2, 3, 0); }},
    // Values far out on both sides: logistic must be 0 and 1 there, never NaN.
    {"Logistic", {4, 5, 3}, [](NetBuilder& b, int x) { return b.Unary(LayerKind::Logistic, b.Conv(x, 3, 1, 1)); },
        2000.0f},
    {"HardSwishAndRelu", {4, 5, 3},
        [](NetBuilder& b, int x) {
            return b.Unary(LayerKind::Relu, b.Conv(b.Unary(LayerKind::HardSwish, b.Conv(x, 5, 1, 1)), 3, 1, 1));
        },
        12.0f},
    // Conv + add + ReLU in one pass, the added tensor read again later.
    {"AddMergedIntoConv", {5, 4, 3},
        [](NetBuilder& b, int x) {
            const int skip = b.Conv(x, 6, 1, 1);
            const int sum = b.Unary(LayerKind::Relu, b.Binary(LayerKind::Add, b.Conv(skip, 6, 3, 1), skip));
            return b.Binary(LayerKind::Add, sum, skip);
        }},
    {"MulSameShape", {5, 4, 3},
        [](NetBuilder& b, int x) { return b.Binary(LayerKind::Mul, b.Conv(x, 5, 1, 1), b.Conv(x, 5, 3, 1)); }},
    // A mean of at most 64 pixels is one pass; a larger one sums blocks first.
    {"MeanSmall", {7, 9, 3}, [](NetBuilder& b, int x) { return b.Mean(b.Conv(x, 5, 1, 1)); }},
    {"MeanLarge", {13, 11, 3}, [](NetBuilder& b, int x) { return b.Mean(b.Conv(x, 6, 1, 1)); }},
    // A broadcast multiply that no conv reads: a pass of its own.
    {"MulBroadcastAsItsOwnPass", {6, 7, 3},
        [](NetBuilder& b, int x) {
            const int y = b.Conv(x, 6, 1, 1);
            return b.Binary(LayerKind::Mul, y, b.Unary(LayerKind::Logistic, b.Conv(b.Mean(y), 6, 1, 1)));
        }},
    // Squeeze-and-excite: the gate is one pass, its multiply is fetched by the next conv.
    {"SqueezeExciteIntoConv", {12, 10, 3},
        [](NetBuilder& b, int x) {
            const int y = b.Depthwise(b.Conv(x, 7, 1, 1), 3, 1);
            return b.Conv(b.Binary(LayerKind::Mul, y, b.Gate(y, 3)), 5, 1, 1);
        }},
    {"SqueezeExciteIntoDepthwise", {6, 6, 3},
        [](NetBuilder& b, int x) {
            const int y = b.Conv(x, 5, 1, 1);
            return b.Depthwise(b.Binary(LayerKind::Mul, y, b.Gate(y, 2)), 3, 2);
        }},
    // Like the decoder: sums and gated sums that are not drawn but computed by their
    // readers (a block sum, a gate, a 1x1 conv, a depthwise pass's add), one inside another.
    {"InlinedElementwise", {12, 10, 3},
        [](NetBuilder& b, int x) {
            const int a = b.Conv(x, 6, 1, 1);
            const int c = b.Conv(x, 6, 3, 1);
            const int t = b.Binary(LayerKind::Add, a, c);
            const int u = b.Binary(LayerKind::Add, b.Binary(LayerKind::Mul, t, b.Gate(t, 3)), a);
            const int v = b.Depthwise(b.Unary(LayerKind::Relu, b.Conv(u, 6, 1, 1)), 3, 1);
            return b.Binary(LayerKind::Add, b.Binary(LayerKind::Add, v, u), c);
        }},
    // The input read by two layers: copied into a tensor of the run first.
    {"InputReadTwice", {5, 6, 3},
        [](NetBuilder& b, int x) { return b.Binary(LayerKind::Add, b.Conv(x, 3, 3, 2), b.Depthwise(x, 3, 2)); }},
    {"ResizeOddSize", {5, 3, 3}, [](NetBuilder& b, int x) { return b.Resize(b.Conv(x, 6, 1, 1), 10, 6); }},
    // A resize of a gated tensor read by a 1x1 conv: all three in the conv's fetch.
    {"GatedResizeIntoConv", {5, 4, 3},
        [](NetBuilder& b, int x) {
            const int y = b.Conv(x, 6, 1, 1);
            const int gated = b.Binary(LayerKind::Mul, y, b.Gate(y, 2));
            return b.Binary(LayerKind::Add, b.Conv(b.Resize(gated, 10, 8), 3, 1, 1), b.Conv(b.Resize(y, 10, 8), 3, 1, 1));
        }},
};

void PrintTo(const NetCase& c, std::ostream* os) { *os << c.name; }

// [SECTION] GL helpers

// Network input tensor as the runner takes it: RGBA floats, row 0 of the tensor at the
// top; the lanes past the tensor's channels hold `unused`.
std::vector<float> InputTexels(const TensorShape& s, const std::vector<float>& hwc, float unused)
{
    std::vector<float> texels(static_cast<size_t>(s.width) * s.height * 4, unused);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.channels; ++c)
                texels[(static_cast<size_t>(s.height - 1 - y) * s.width + x) * 4 + c] =
                    hwc[(static_cast<size_t>(y) * s.width + x) * s.channels + c];
    return texels;
}

// A tensor texture read back into H x W x C.
std::vector<float> ReadTensor(GLuint texture, const TensorShape& s)
{
    const int slices = (s.channels + 3) / 4;
    std::vector<float> texels(static_cast<size_t>(s.width) * slices * s.height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<float> hwc(static_cast<size_t>(s.Count()));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.channels; ++c)
                hwc[(static_cast<size_t>(y) * s.width + x) * s.channels + c] =
                    texels[((static_cast<size_t>(s.height - 1 - y) * s.width * slices) + (c / 4) * s.width + x) * 4 +
                           c % 4];
    return hwc;
}

std::vector<float> NoiseInput(const TensorShape& s, float scale, unsigned seed = 7)
{
    Noise noise(seed);
    std::vector<float> v(static_cast<size_t>(s.Count()));
    for (float& x : v) x = scale * 0.5f * (noise.Next() + 1.0f);
    return v;
}

struct Difference {
    double max = 0.0;
    double mean = 0.0;
    bool finite = true;
};

Difference Compare(const std::vector<float>& got, const std::vector<float>& want)
{
    Difference d;
    if (got.size() != want.size() || want.empty()) return {1e30, 1e30, false};
    for (size_t i = 0; i < got.size(); ++i) {
        if (!std::isfinite(got[i])) d.finite = false;
        const double e = std::fabs(static_cast<double>(got[i]) - want[i]);
        d.max = std::max(d.max, e);
        d.mean += e;
    }
    d.mean /= static_cast<double>(got.size());
    return d;
}

class GpuNetworkTest : public shadertest::GpuTest {
protected:
    // The network's output on `hwc`, through a texture whose unused lanes hold `unused`.
    std::vector<float> RunOnGpu(GpuNetwork& gpu, const SegmentationNetwork& net, const std::vector<float>& hwc,
                                float unused = 0.0f)
    {
        const TensorShape& in = net.activations[static_cast<size_t>(net.input)];
        const GLuint texture = eval.makeFloatTexture(in.width, in.height, InputTexels(in, hwc, unused), GL_NEAREST);
        const GLuint out = gpu.Run(texture);
        if (!out) return {};
        return ReadTensor(out, net.activations[static_cast<size_t>(net.output)]);
    }
};

// [SECTION] Layer kinds

class GpuLayers : public GpuNetworkTest, public ::testing::WithParamInterface<NetCase> {};

TEST_P(GpuLayers, MatchTheReference)
{
    const NetCase& c = GetParam();
    NetBuilder builder(c.input);
    const SegmentationNetwork net = builder.Done(c.build(builder, builder.net.input));
    const std::vector<float> input = NoiseInput(c.input, c.inputScale);
    const std::vector<float> want = testsupport::RunReferenceActivations(net, input)[static_cast<size_t>(net.output)];

    GpuNetwork gpu;
    ASSERT_TRUE(gpu.Ensure(net)) << gpu.LastError();
    // The fourth lane of a three-channel input is never read: NaN there changes nothing.
    const std::vector<float> got = RunOnGpu(gpu, net, input, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(got.size(), want.size());
    float largest = 0.0f;
    for (float v : want) largest = std::max(largest, std::fabs(v));
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 2e-5f * std::max(1.0f, largest)) << "value " << i << " of " << got.size();
    gpu.Release();
}

// The case above computes two elementwise passes in their readers, not a wider plan.
TEST(GpuNetworkPlan, TheInlinedCaseInlinesTwoPasses)
{
    const NetCase* c = std::find_if(std::begin(kNetCases), std::end(kNetCases),
                                    [](const NetCase& n) { return std::string(n.name) == "InlinedElementwise"; });
    ASSERT_NE(c, std::end(kNetCases));
    NetBuilder builder(c->input);
    const SegmentationNetwork net = builder.Done(c->build(builder, builder.net.input));
    NetworkPlan plan;
    std::string error;
    ASSERT_TRUE(PlanNetwork(net, 16384, plan, error)) << error;
    EXPECT_EQ(plan.inlined.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Segmentation, GpuLayers, ::testing::ValuesIn(kNetCases),
                         [](const ::testing::TestParamInfo<NetCase>& param) { return std::string(param.param.name); });

// [SECTION] The selfie networks on photos

// Two with people (basketball1.png's two are beyond the landscape network: squeezed
// to 256 x 144 it finds no one there, nor does the reference), one without.
const char* const kPhotos[] = {"messi5.jpg", "basketball1.png", "fruits.jpg"};
constexpr char kPhotoFolder[] = "/usr/share/doc/opencv-doc/examples/data/";

// The photo scaled to width x height by FFmpeg, RGB / 255, row 0 the top; empty when
// the file or ffmpeg is missing.
std::vector<float> PhotoTensor(const std::string& path, int width, int height)
{
    const std::string command = "ffmpeg -loglevel error -nostdin -i '" + path + "' -vf scale=" + std::to_string(width) +
        ":" + std::to_string(height) + ":flags=bilinear -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 3);
    const size_t read = fread(bytes.data(), 1, bytes.size(), pipe);
    pclose(pipe);
    if (read != bytes.size()) return {};
    std::vector<float> values(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) values[i] = static_cast<float>(bytes[i]) / 255.0f;
    return values;
}

TEST_F(GpuNetworkTest, SelfieNetworksMatchTheReferenceOnPhotos)
{
    for (const EmbeddedModel* model : {&kSelfieSegmentationModel, &kSelfieSegmentationLandscapeModel}) {
        const TfliteReadResult read = ReadTfliteModel(*model);
        ASSERT_TRUE(read.Ok()) << read.error;
        const SegmentationNetwork& net = read.network;
        GpuNetwork gpu;
        ASSERT_TRUE(gpu.Ensure(net)) << gpu.LastError();
        double mostPerson = 0.0;
        for (const char* photo : kPhotos) {
            SCOPED_TRACE(std::string(model->name) + " on " + photo);
            const std::vector<float> input =
                PhotoTensor(kPhotoFolder + std::string(photo), gpu.InputWidth(), gpu.InputHeight());
            ASSERT_FALSE(input.empty()) << "no " << photo << " (opencv-doc, scripts/setup.sh) or no ffmpeg";
            const std::vector<float> want = testsupport::RunReference(net, input);
            const std::vector<float> got = RunOnGpu(gpu, net, input);
            const Difference d = Compare(got, want);
            EXPECT_TRUE(d.finite);
            EXPECT_LE(d.max, 0.02);
            EXPECT_LE(d.mean, 0.002);
            const double person =
                static_cast<double>(std::count_if(want.begin(), want.end(), [](float v) { return v > 0.5f; })) /
                static_cast<double>(want.size());
            mostPerson = std::max(mostPerson, person);
            std::printf("%s on %s: max difference %.2e, mean %.2e, person (reference > 0.5) %.1f %%\n", model->name,
                        photo, d.max, d.mean, 100.0 * person);
        }
        // Not a comparison of two empty mattes.
        EXPECT_GT(mostPerson, 0.05);
        gpu.Release();
    }
}

// [SECTION] Sharing, lifetime, contexts

SegmentationNetwork SmallNetwork(unsigned seed = 1)
{
    NetBuilder b({6, 8, 3}, seed);
    const int y = b.Depthwise(b.Conv(b.net.input, 6, 3, 2), 3, 1);
    return b.Done(b.Unary(LayerKind::Logistic, b.Conv(b.Binary(LayerKind::Mul, y, b.Gate(y, 2)), 1, 1, 1)));
}

TEST_F(GpuNetworkTest, NetworksOfOneContextShareTheirWeights)
{
    const SegmentationNetwork net = SmallNetwork();
    const std::vector<float> input = NoiseInput({6, 8, 3}, 1.0f);
    const size_t before = SharedWeightsCount();
    GpuNetwork a, b, other;
    ASSERT_TRUE(a.Ensure(net));
    ASSERT_TRUE(b.Ensure(net));
    EXPECT_EQ(SharedWeightsCount(), before + 1);
    ASSERT_TRUE(other.Ensure(SmallNetwork(2))); // other weights: a texture of its own
    EXPECT_EQ(SharedWeightsCount(), before + 2);

    const std::vector<float> fromA = RunOnGpu(a, net, input);
    ASSERT_FALSE(fromA.empty());
    a.Release();
    EXPECT_EQ(SharedWeightsCount(), before + 2);
    EXPECT_EQ(RunOnGpu(b, net, input), fromA);
    b.Release();
    other.Release();
    EXPECT_EQ(SharedWeightsCount(), before);
}

TEST_F(GpuNetworkTest, ReleaseThenEnsureRunsAgain)
{
    const SegmentationNetwork net = SmallNetwork();
    const std::vector<float> input = NoiseInput({6, 8, 3}, 1.0f);
    const std::vector<float> want = testsupport::RunReference(net, input);
    GpuNetwork gpu;
    ASSERT_TRUE(gpu.Ensure(net));
    const std::vector<float> first = RunOnGpu(gpu, net, input);
    gpu.Release();
    gpu.Release();
    EXPECT_FALSE(gpu.Ready());
    EXPECT_EQ(gpu.InputWidth(), 0);
    EXPECT_TRUE(RunOnGpu(gpu, net, input).empty());
    ASSERT_TRUE(gpu.Ensure(net));
    ASSERT_TRUE(gpu.Ensure(net)); // again while ready
    EXPECT_EQ(RunOnGpu(gpu, net, input), first);
    EXPECT_LE(Compare(first, want).max, 1e-5);
    gpu.Release();
}

TEST_F(GpuNetworkTest, AnotherContextGetsItsOwnWeights)
{
    const SegmentationNetwork net = SmallNetwork();
    const std::vector<float> input = NoiseInput({6, 8, 3}, 1.0f);
    const size_t before = SharedWeightsCount();
    GpuNetwork here;
    ASSERT_TRUE(here.Ensure(net));
    const std::vector<float> want = RunOnGpu(here, net, input);

    testsupport::EglContext second;
    ASSERT_TRUE(second.create()) << second.error();
    ASSERT_TRUE(second.makeCurrent());
    {
        testsupport::ShaderEval otherEval;
        // This context's network does not run here: its names mean nothing in this one.
        const GLuint foreign = otherEval.makeFloatTexture(8, 6, InputTexels({6, 8, 3}, input, 0.0f), GL_NEAREST);
        EXPECT_EQ(here.Run(foreign), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GpuNetwork there;
        ASSERT_TRUE(there.Ensure(net));
        EXPECT_EQ(SharedWeightsCount(), before + 2);
        const TensorShape in{6, 8, 3};
        const GLuint texture = otherEval.makeFloatTexture(8, 6, InputTexels(in, input, 0.0f), GL_NEAREST);
        const GLuint out = there.Run(texture);
        ASSERT_NE(out, 0u);
        EXPECT_EQ(ReadTensor(out, net.activations[static_cast<size_t>(net.output)]), want);
        there.Release();
        otherEval.release();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(SharedWeightsCount(), before + 1);
    // The second context goes away while a network of it still holds weights: they are
    // kept for it, and the first context's network runs on.
    ASSERT_TRUE(second.makeCurrent());
    GpuNetwork orphan;
    ASSERT_TRUE(orphan.Ensure(net));
    ASSERT_TRUE(Context().makeCurrent());
    second.destroy();
    orphan.Release();
    EXPECT_EQ(SharedWeightsCount(), before + 1);
    EXPECT_EQ(RunOnGpu(here, net, input), want);
    here.Release();
    EXPECT_EQ(SharedWeightsCount(), before);
}

// A run cut into parts: the output is the whole run's on the picture its first part
// read, the previous output is kept until the last part, later parts read no input, and
// a restart runs whole again. More parts than passes is a part a pass.
TEST_F(GpuNetworkTest, ARunInPartsGivesTheWholeRunsOutput)
{
    NetBuilder b({6, 8, 3}, 3);
    const int y = b.Depthwise(b.Conv(b.net.input, 6, 3, 2), 3, 1);
    const int z = b.Unary(LayerKind::HardSwish, b.Conv(b.Binary(LayerKind::Mul, y, b.Gate(y, 2)), 4, 1, 1));
    const SegmentationNetwork net = b.Done(b.Unary(LayerKind::Logistic, b.Conv(b.Depthwise(z, 3, 1), 1, 1, 1)));
    const TensorShape& in = net.activations[static_cast<size_t>(net.input)];
    const TensorShape& out = net.activations[static_cast<size_t>(net.output)];
    GLuint pictures[3];
    std::vector<float> want[3];
    GpuNetwork whole;
    ASSERT_TRUE(whole.Ensure(net));
    for (int k = 0; k < 3; ++k) {
        pictures[k] = eval.makeFloatTexture(in.width, in.height,
                                            InputTexels(in, NoiseInput(in, 1.0f, 11u + static_cast<unsigned>(k)), 0.0f),
                                            GL_NEAREST);
        const GLuint texture = whole.Run(pictures[k]);
        ASSERT_NE(texture, 0u);
        want[k] = ReadTensor(texture, out);
    }
    ASSERT_NE(want[0], want[1]);
    for (const int parts : {2, 3, 40}) {
        SCOPED_TRACE(parts);
        GpuNetwork gpu;
        ASSERT_TRUE(gpu.Ensure(net));
        // The first call has no output to show: it runs whole.
        EXPECT_TRUE(gpu.StartsRun());
        GLuint texture = gpu.RunPart(pictures[0], parts);
        ASSERT_NE(texture, 0u);
        EXPECT_TRUE(gpu.RunEnded());
        EXPECT_EQ(ReadTensor(texture, out), want[0]);
        // A run on pictures[1], the later parts handed pictures[2].
        int calls = 0;
        do {
            ASSERT_LT(calls, parts);
            texture = gpu.RunPart(pictures[calls == 0 ? 1 : 2], parts);
            ASSERT_NE(texture, 0u);
            ++calls;
            if (!gpu.RunEnded()) {
                EXPECT_EQ(ReadTensor(texture, out), want[0]) << "after part " << calls;
            }
        } while (!gpu.RunEnded());
        EXPECT_EQ(ReadTensor(texture, out), want[1]);
        EXPECT_GT(calls, 1);
        EXPECT_TRUE(gpu.StartsRun());
        gpu.Restart();
        texture = gpu.RunPart(pictures[2], parts);
        EXPECT_TRUE(gpu.RunEnded());
        EXPECT_EQ(ReadTensor(texture, out), want[2]);
        gpu.Release();
        EXPECT_EQ(gpu.RunPart(pictures[0], parts), 0u);
    }
    whole.Release();
}

TEST_F(GpuNetworkTest, AFrameAfterTheFirstMakesNoObjectsAndLooksNothingUp)
{
    const SegmentationNetwork net = SmallNetwork();
    GpuNetwork gpu;
    ASSERT_TRUE(gpu.Ensure(net));
    const GLuint texture = eval.makeFloatTexture(8, 6, InputTexels({6, 8, 3}, NoiseInput({6, 8, 3}, 1.0f), 0.0f));
    ASSERT_NE(gpu.Run(texture), 0u);
    const auto objects = ffglex::RenderTarget::CreatedObjectCount();
    const auto lookups = ffglex::UniformLocationCache::LookupCount();
    const size_t weights = SharedWeightsCount();
    for (int frame = 0; frame < 3; ++frame) ASSERT_NE(gpu.Run(texture), 0u);
    EXPECT_EQ(ffglex::RenderTarget::CreatedObjectCount(), objects);
    EXPECT_EQ(ffglex::UniformLocationCache::LookupCount(), lookups);
    EXPECT_EQ(SharedWeightsCount(), weights);
    gpu.Release();
}

// [SECTION] Bad input

// What is not a finite number in the input tensor is read as 0 (the reference, which
// would carry it through, gets the zeros).
TEST_F(GpuNetworkTest, NonFiniteInputIsReadAsZero)
{
    NetBuilder twice({6, 8, 3});
    const int x = twice.net.input;
    // The input read by the first convolution itself, and copied into a tensor first.
    for (const SegmentationNetwork& net :
         {SmallNetwork(), twice.Done(twice.Binary(LayerKind::Mul, twice.Conv(x, 2, 3, 1), twice.Conv(x, 2, 1, 1)))}) {
        std::vector<float> input = NoiseInput({6, 8, 3}, 1.0f);
        std::vector<float> zeroed = input;
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const std::pair<size_t, float> spots[] = {{0, nan}, {7, inf}, {20, -inf}, {71, inf}, {143, nan}};
        for (const auto& [at, value] : spots) {
            input[at] = value;
            zeroed[at] = 0.0f;
        }
        GpuNetwork gpu;
        ASSERT_TRUE(gpu.Ensure(net));
        const Difference d = Compare(RunOnGpu(gpu, net, input), testsupport::RunReference(net, zeroed));
        EXPECT_TRUE(d.finite);
        EXPECT_LE(d.max, 1e-5);
        gpu.Release();
    }
}

TEST_F(GpuNetworkTest, RunWithoutAUsableTextureIsANoOp)
{
    const SegmentationNetwork net = SmallNetwork();
    GpuNetwork gpu;
    EXPECT_EQ(gpu.Run(1), 0u); // not set up
    ASSERT_TRUE(gpu.Ensure(net));
    GLuint neverBound = 0;
    glGenTextures(1, &neverBound);
    const GLuint wrongSize = eval.makeSolidTexture(7, 6, 0.5f, 0.5f, 0.5f, 1.0f);
    for (const GLuint texture : {0u, 4242u, neverBound, wrongSize}) {
        SCOPED_TRACE(texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(gpu.Run(texture), 0u);
        GLint bound = -1, active = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(bound, 0);
        EXPECT_EQ(active, GL_TEXTURE0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // A texture of another target, the host having one of the input's size bound: not
    // taken for the input, whole or in parts (binding it as 2D is an error GL reports).
    GLuint volume = 0;
    glGenTextures(1, &volume);
    glBindTexture(GL_TEXTURE_3D, volume);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, 8, 6, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    const GLuint fits = eval.makeSolidTexture(8, 6, 0.5f, 0.5f, 0.5f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fits);
    EXPECT_EQ(gpu.Run(volume), 0u);
    gpu.Restart();
    EXPECT_EQ(gpu.RunPart(volume, 3), 0u);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(fits));
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &volume);
    glDeleteTextures(1, &neverBound);
    gpu.Release();
}

struct BadNetwork {
    const char* name;
    std::function<void(SegmentationNetwork&)> damage;
};

const BadNetwork kBadNetworks[] = {
    {"NoLayers", [](SegmentationNetwork& n) { n.layers.clear(); }},
    {"TensorIndexOutOfRange", [](SegmentationNetwork& n) { n.layers[1].input = 99; }},
    {"NegativeTensorIndex", [](SegmentationNetwork& n) { n.layers[0].output = -3; }},
    {"ConstantIndexOutOfRange", [](SegmentationNetwork& n) { n.layers[0].weights = 1000; }},
    {"WeightsOfTheWrongShape", [](SegmentationNetwork& n) { n.constants[0].shape[3] = 4; }},
    {"TooFewWeightValues", [](SegmentationNetwork& n) { n.constants[0].values.pop_back(); }},
    {"NotANumberInTheWeights",
        [](SegmentationNetwork& n) { n.constants[0].values[2] = std::numeric_limits<float>::quiet_NaN(); }},
    {"ReadBeforeWritten", [](SegmentationNetwork& n) { std::swap(n.layers[0], n.layers[1]); }},
    {"WrittenTwice", [](SegmentationNetwork& n) { n.layers[1].output = n.layers[0].output; }},
    {"OutputNeverWritten",
        [](SegmentationNetwork& n) {
            n.activations.push_back({6, 8, 1});
            n.output = static_cast<int>(n.activations.size()) - 1;
        }},
    {"HugeTensor", [](SegmentationNetwork& n) { n.activations[1] = {4, 1 << 20, 6}; }},
    {"ZeroChannels", [](SegmentationNetwork& n) { n.activations[2].channels = 0; }},
    {"AddOfDifferentShapes",
        [](SegmentationNetwork& n) {
            for (Layer& l : n.layers)
                if (l.kind == LayerKind::Mul) l.kind = LayerKind::Add;
        }},
    {"KernelOutOfRange", [](SegmentationNetwork& n) { n.layers[0].kernelHeight = 0; }},
    {"StrideOutOfRange", [](SegmentationNetwork& n) { n.layers[0].strideWidth = -2; }},
    {"PaddingOutOfRange", [](SegmentationNetwork& n) { n.layers[0].padTop = 7; }},
};

TEST_F(GpuNetworkTest, BadNetworksFailCleanly)
{
    const size_t weights = SharedWeightsCount();
    for (const BadNetwork& bad : kBadNetworks) {
        SCOPED_TRACE(bad.name);
        SegmentationNetwork net = SmallNetwork();
        bad.damage(net);
        GpuNetwork gpu;
        EXPECT_FALSE(gpu.Ensure(net));
        EXPECT_FALSE(gpu.Ready());
        EXPECT_FALSE(gpu.LastError().empty());
        EXPECT_EQ(gpu.InputWidth(), 0);
        EXPECT_EQ(gpu.Run(1), 0u);
        EXPECT_EQ(SharedWeightsCount(), weights);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // A failed set-up drops a network that was ready.
    GpuNetwork gpu;
    ASSERT_TRUE(gpu.Ensure(SmallNetwork()));
    SegmentationNetwork broken = SmallNetwork();
    broken.layers.clear();
    EXPECT_FALSE(gpu.Ensure(broken));
    EXPECT_FALSE(gpu.Ready());
    EXPECT_TRUE(gpu.Ensure(SmallNetwork()));
    EXPECT_TRUE(gpu.LastError().empty());
    gpu.Release();
}

// [SECTION] GL state around a run

TEST_F(GpuNetworkTest, ARunLeavesTheHostStateAsItWasAndIsNotChangedByIt)
{
    const SegmentationNetwork net = SmallNetwork();
    const std::vector<float> input = NoiseInput({6, 8, 3}, 1.0f);
    const std::vector<float> want = testsupport::RunReference(net, input);
    GpuNetwork gpu;
    ASSERT_TRUE(gpu.Ensure(net));
    const GLuint texture = eval.makeFloatTexture(8, 6, InputTexels({6, 8, 3}, input, 0.0f), GL_NEAREST);

    // A host's state that would spoil the passes if they took it as it is.
    GLuint framebuffer = 0, vertexArray = 0, sampler = 0, program = 0;
    std::array<GLuint, 8> textures{};
    glGenFramebuffers(1, &framebuffer);
    glGenVertexArrays(1, &vertexArray);
    glGenSamplers(1, &sampler);
    glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR); // no mipmaps: incomplete
    const GLuint colour = eval.makeSolidTexture(16, 16, 0, 0, 0, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_TRUE(eval.build("#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"));
    program = eval.program();
    glUseProgram(program);
    for (size_t unit = 0; unit < textures.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
        glBindSampler(static_cast<GLuint>(unit), sampler);
    }
    glActiveTexture(GL_TEXTURE5);
    glBindVertexArray(vertexArray);
    glViewport(1, 2, 3, 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const GLuint out = gpu.Run(texture);
        ASSERT_NE(out, 0u);

        GLint drawBinding = -1, readBinding = -1, current = -1, active = -1, array = -1;
        std::array<GLint, 4> viewport{};
        std::array<GLboolean, 4> mask{};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        glGetBooleanv(GL_COLOR_WRITEMASK, mask.data());
        EXPECT_EQ(static_cast<GLuint>(drawBinding), framebuffer);
        EXPECT_EQ(static_cast<GLuint>(readBinding), framebuffer);
        EXPECT_EQ(static_cast<GLuint>(current), program);
        EXPECT_EQ(active, GL_TEXTURE5);
        EXPECT_EQ(static_cast<GLuint>(array), vertexArray);
        EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 3, 4}));
        EXPECT_EQ(mask, (std::array<GLboolean, 4>{GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE}));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        for (size_t unit = 0; unit < textures.size(); ++unit) {
            GLint boundTexture = -1, boundSampler = -1;
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
            glGetIntegerv(GL_SAMPLER_BINDING, &boundSampler);
            EXPECT_EQ(static_cast<GLuint>(boundTexture), textures[unit]) << "unit " << unit;
            EXPECT_EQ(static_cast<GLuint>(boundSampler), sampler) << "unit " << unit;
        }
        glActiveTexture(GL_TEXTURE5);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // And the host's state did not reach the passes (read through a unit it does not use).
        glActiveTexture(GL_TEXTURE9);
        const std::vector<float> got = ReadTensor(out, net.activations[static_cast<size_t>(net.output)]);
        glActiveTexture(GL_TEXTURE5);
        EXPECT_LE(Compare(got, want).max, 1e-5);
    }

    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (size_t unit = 0; unit < textures.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteFramebuffers(1, &framebuffer);
    gpu.Release();
}

} // namespace
