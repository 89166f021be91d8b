/*
 * Feeds one model file to the reader and checks the structure of what comes back before anything
 * computes with it. A failed read passes when its reason is one line and no layers were kept. For
 * a network that was read, ReadModelInput checks the input and output indices, then hands each
 * layer to CheckLayer, which returns the first broken rule as text, or an empty string. CheckLayer
 * also adds the layer's cost to a running total, which decides whether the CPU reference runs. The
 * checks have to come first, since the run uses the indices and sizes they establish.
 */
#include "ModelReaderHarness.h"

#include "ReferenceNetwork.h"
#include "fx/segmentation/TfliteModelReader.h"

#include <cmath>

namespace modelfuzz {
namespace {

using namespace fx::segmentation;

// The reference runs networks up to this many multiply-adds (about a millisecond).
constexpr long long kReferenceWork = 2'000'000;

std::string CheckLayer(const SegmentationNetwork& net, const Layer& l, long long& work)
{
    // A negative index fails the first test, before the cast to size_t could turn it into a huge
    // value.
    const auto activation = [&](int i) { return i >= 0 && static_cast<size_t>(i) < net.activations.size(); };
    const auto constant = [&](int i) { return i >= 0 && static_cast<size_t>(i) < net.constants.size(); };
    if (!activation(l.input) || !activation(l.output)) return "activation index out of range";
    const TensorShape in = net.activations[static_cast<size_t>(l.input)];
    const TensorShape out = net.activations[static_cast<size_t>(l.output)];
    if (in.Count() <= 0 || out.Count() <= 0) return "empty tensor";
    const bool convolution = l.kind == LayerKind::Conv2D || l.kind == LayerKind::DepthwiseConv2D ||
        l.kind == LayerKind::TransposeConvBias;
    const bool binary = l.kind == LayerKind::Add || l.kind == LayerKind::Mul;
    // Comparing the two truths catches both directions: an Add whose input2 is out of range, and a
    // Conv2D whose input2 names an activation.
    if (binary != activation(l.input2)) return "second input where none belongs, or none where one does";
    if (convolution != (constant(l.weights) && constant(l.bias))) return "constants where none belong, or none";
    if (binary) {
        const TensorShape b = net.activations[static_cast<size_t>(l.input2)];
        const bool same = b.height == in.height && b.width == in.width && b.channels == in.channels;
        // Mul alone may take one factor per channel: a 1 x 1 x 16 second input fits an 8 x 8 x 16
        // first input.
        const bool perChannel = l.kind == LayerKind::Mul && b.height == 1 && b.width == 1 && b.channels == in.channels;
        if (!same && !perChannel) return "second input does not fit";
    }
    if (convolution) {
        const ConstantTensor& w = net.constants[static_cast<size_t>(l.weights)];
        const ConstantTensor& b = net.constants[static_cast<size_t>(l.bias)];
        const int taps = l.kernelHeight * l.kernelWidth;
        // A 3 x 3 kernel from 16 to 32 channels needs 9 * 32 * 16 = 4608 weights; a depthwise one
        // with 32 outputs needs 9 * 32 = 288.
        const long long expected = l.kind == LayerKind::DepthwiseConv2D
            ? static_cast<long long>(taps) * out.channels
            : static_cast<long long>(taps) * out.channels * in.channels;
        if (static_cast<long long>(w.values.size()) != expected) return "weights do not fit the kernel";
        if (static_cast<int>(b.values.size()) != out.channels) return "bias does not fit the output";
        // Padding must be at least 0 and below the kernel size, so this also rejects kernel sizes
        // under 1.
        if (l.strideHeight < 1 || l.strideWidth < 1 || l.padTop < 0 || l.padLeft < 0 || l.padTop >= l.kernelHeight ||
            l.padLeft >= l.kernelWidth)
            return "stride or padding out of range";
        for (float v : w.values)
            if (!std::isfinite(v)) return "weight not finite";
        work += out.Count() * taps * (l.kind == LayerKind::DepthwiseConv2D ? 1 : in.channels);
    } else {
        work += out.Count() + in.Count();
    }
    return {};
}

} // namespace

std::string ReadModelInput(const uint8_t* data, size_t size)
{
    const TfliteReadResult read = ReadTfliteModel(data, size, "input");
    if (!read.Ok()) {
        if (read.error.find('\n') != std::string::npos) return "reason of more than one line: " + read.error;
        if (!read.network.layers.empty()) return "a failure that kept layers";
        return {};
    }
    const SegmentationNetwork& net = read.network;
    if (read.network.layers.empty()) return "read a network without layers";
    const auto activation = [&](int i) { return i >= 0 && static_cast<size_t>(i) < net.activations.size(); };
    if (!activation(net.input) || !activation(net.output)) return "input or output index out of range";
    if (net.activations[static_cast<size_t>(net.input)].channels != 3) return "input without 3 channels";
    long long work = 0;
    for (size_t i = 0; i < net.layers.size(); ++i) {
        const std::string problem = CheckLayer(net, net.layers[i], work);
        if (!problem.empty()) return "layer " + std::to_string(i) + ": " + problem;
    }
    if (work <= kReferenceWork) {
        const TensorShape in = net.activations[static_cast<size_t>(net.input)];
        // Only the length of the result is checked, so a constant input is enough.
        const std::vector<float> output = testsupport::RunReference(
            net, std::vector<float>(static_cast<size_t>(in.Count()), 0.5f));
        const TensorShape out = net.activations[static_cast<size_t>(net.output)];
        if (static_cast<long long>(output.size()) != out.Count()) return "reference output of the wrong size";
    }
    return {};
}

} // namespace modelfuzz
