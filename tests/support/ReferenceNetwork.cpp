/*
 * Runs a segmentation network on the CPU, one layer at a time, with plain loops whose results a
 * faster runner can be compared with. RunReference calls RunReferenceActivations, which checks the
 * input size, puts the input into a table of activations and passes each layer in list order to
 * RunReferenceLayer. That function picks the operator by layer kind, reads its inputs from the
 * table and stores the result in the slot of the layer's output. A layer must therefore come after
 * the layers whose outputs it reads. Tensors are flat arrays in which the channel varies fastest,
 * then x, then y.
 */
#include "ReferenceNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

using fx::segmentation::ConstantTensor;
using fx::segmentation::Layer;
using fx::segmentation::LayerKind;
using fx::segmentation::SegmentationNetwork;
using fx::segmentation::TensorShape;

namespace {

// Flat index of one element, with no range check, so callers must skip coordinates outside the
// tensor first. With width 4 and 3 channels, y = 1, x = 2, c = 1 gives (1 * 4 + 2) * 3 + 1 = 19.
size_t At(const TensorShape& s, int y, int x, int c)
{
    return (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) *
        static_cast<size_t>(s.channels) +
        static_cast<size_t>(c);
}

// out[y, x, o] = bias[o] + sum over ky, kx, i of in[y * sy - padTop + ky, x * sx - padLeft + kx, i]
// * w[o, ky, kx, i], zero outside the input. Depthwise: i = o and w[0, ky, kx, o].
void Convolution(const Layer& l, bool depthwise, const TensorShape& is, const std::vector<float>& in,
                 const TensorShape& os, std::vector<float>& out, const ConstantTensor& w, const ConstantTensor& b)
{
    const int kh = l.kernelHeight, kw = l.kernelWidth;
    for (int y = 0; y < os.height; ++y) {
        for (int x = 0; x < os.width; ++x) {
            for (int o = 0; o < os.channels; ++o) {
                // Starting from the bias means that a kernel lying wholly outside the input yields
                // the bias alone.
                double sum = b.values[static_cast<size_t>(o)];
                for (int ky = 0; ky < kh; ++ky) {
                    // Skipping a row outside the input has the effect of zero padding: with padTop
                    // 1 and y = 0, ky = 0 gives sy = -1 and adds nothing.
                    const int sy = y * l.strideHeight - l.padTop + ky;
                    if (sy < 0 || sy >= is.height) continue;
                    for (int kx = 0; kx < kw; ++kx) {
                        const int sx = x * l.strideWidth - l.padLeft + kx;
                        if (sx < 0 || sx >= is.width) continue;
                        if (depthwise) {
                            // Output channel o reads input channel o, so the input needs at least
                            // os.channels channels. The weights hold one value per channel at each
                            // kernel position.
                            sum += double(in[At(is, sy, sx, o)]) *
                                w.values[(static_cast<size_t>(ky) * kw + static_cast<size_t>(kx)) * os.channels + o];
                        } else {
                            // Start of the run of input-channel weights for this output channel
                            // and kernel position. For a 3 x 3 kernel on 3 channels, o = 1, ky =
                            // 0, kx = 2 gives ((1 * 3 + 0) * 3 + 2) * 3 = 33.
                            const size_t wBase = ((static_cast<size_t>(o) * kh + ky) * kw + kx) * is.channels;
                            const size_t iBase = At(is, sy, sx, 0);
                            for (int i = 0; i < is.channels; ++i)
                                sum += double(in[iBase + i]) * w.values[wBase + static_cast<size_t>(i)];
                        }
                    }
                }
                out[At(os, y, x, o)] = static_cast<float>(sum);
            }
        }
    }
}

// Transposed convolution with bias: each input pixel scatters its kernel,
// out[y * sy + a - padTop, x * sx + b - padLeft, o] += in[y, x, i] * w[o, a, b, i], no flip.
void TransposeConvolution(const Layer& l, const TensorShape& is, const std::vector<float>& in, const TensorShape& os,
                          std::vector<float>& out, const ConstantTensor& w, const ConstantTensor& b)
{
    // Several input pixels add to the same output pixel where kernels overlap, so the sums stay in
    // double until all are in and are rounded once at the end.
    std::vector<double> sum(out.size());
    // The channel varies fastest, so p modulo the channel count is the channel of element p and
    // selects its bias.
    for (size_t p = 0; p < sum.size(); ++p) sum[p] = b.values[p % static_cast<size_t>(os.channels)];
    const int kh = l.kernelHeight, kw = l.kernelWidth;
    for (int y = 0; y < is.height; ++y) {
        for (int x = 0; x < is.width; ++x) {
            for (int a = 0; a < kh; ++a) {
                // With stride 2, a kernel 2 high and no padding, input row 1 writes output rows 2
                // and 3. Rows that fall outside the output are cropped.
                const int oy = y * l.strideHeight + a - l.padTop;
                if (oy < 0 || oy >= os.height) continue;
                for (int c = 0; c < kw; ++c) {
                    const int ox = x * l.strideWidth + c - l.padLeft;
                    if (ox < 0 || ox >= os.width) continue;
                    for (int o = 0; o < os.channels; ++o) {
                        const size_t wBase = ((static_cast<size_t>(o) * kh + a) * kw + c) * is.channels;
                        double s = 0;
                        for (int i = 0; i < is.channels; ++i)
                            s += double(in[At(is, y, x, i)]) * w.values[wBase + static_cast<size_t>(i)];
                        sum[At(os, oy, ox, o)] += s;
                    }
                }
            }
        }
    }
    for (size_t p = 0; p < out.size(); ++p) out[p] = static_cast<float>(sum[p]);
}

// Bilinear with half-pixel centres, no corner alignment: the source of destination
// pixel d is (d + 0.5) * in / out - 0.5, clamped to the edge pixels.
void ResizeBilinear(const TensorShape& is, const std::vector<float>& in, const TensorShape& os, std::vector<float>& out)
{
    // The two source pixels that one destination pixel blends along an axis; f is the weight of
    // i1, and 1 - f that of i0.
    struct Tap {
        int i0, i1;
        float f;
    };
    const auto taps = [](int inSize, int outSize) {
        std::vector<Tap> t(static_cast<size_t>(outSize));
        const float scale = static_cast<float>(inSize) / static_cast<float>(outSize);
        for (int d = 0; d < outSize; ++d) {
            // Enlarging 2 pixels to 4 gives scale 0.5: d = 0 lands at -0.25 and is raised to 0, d
            // = 1 at 0.25, d = 2 at 0.75. d = 3 lands at 1.25, where i0 and i1 are both 1, so f no
            // longer matters.
            const float src = std::max(0.0f, (static_cast<float>(d) + 0.5f) * scale - 0.5f);
            const int i0 = std::min(static_cast<int>(std::floor(src)), inSize - 1);
            t[static_cast<size_t>(d)] = {i0, std::min(i0 + 1, inSize - 1), src - static_cast<float>(i0)};
        }
        return t;
    };
    // The taps of one axis do not depend on the other, so each axis is worked out once and reused
    // for every pixel.
    const std::vector<Tap> rows = taps(is.height, os.height), columns = taps(is.width, os.width);
    for (int y = 0; y < os.height; ++y) {
        const Tap r = rows[static_cast<size_t>(y)];
        for (int x = 0; x < os.width; ++x) {
            const Tap c = columns[static_cast<size_t>(x)];
            for (int ch = 0; ch < os.channels; ++ch) {
                const double top = in[At(is, r.i0, c.i0, ch)] * (1.0 - c.f) + double(in[At(is, r.i0, c.i1, ch)]) * c.f;
                const double bottom = in[At(is, r.i1, c.i0, ch)] * (1.0 - c.f) +
                    double(in[At(is, r.i1, c.i1, ch)]) * c.f;
                out[At(os, y, x, ch)] = static_cast<float>(top * (1.0 - r.f) + bottom * r.f);
            }
        }
    }
}

} // namespace

float ReferenceLogistic(float x)
{
    // e^-|x| never overflows; for x < 0, 1 / (1 + e^-x) = e^x / (1 + e^x).
    const double e = std::exp(-std::fabs(double(x)));
    // For x = 2, e is 0.1353 and the result 1 / 1.1353 = 0.8808; for x = -2 the same e gives
    // 0.1353 / 1.1353 = 0.1192.
    return static_cast<float>(x >= 0 ? 1.0 / (1.0 + e) : e / (1.0 + e));
}

// The table must already have a slot for the layer's output, because at() throws std::out_of_range
// rather than growing it.
void RunReferenceLayer(const SegmentationNetwork& net, const Layer& l, std::vector<std::vector<float>>& act)
{
    const TensorShape is = net.activations.at(static_cast<size_t>(l.input));
    const TensorShape os = net.activations.at(static_cast<size_t>(l.output));
    const std::vector<float>& in = act.at(static_cast<size_t>(l.input));
    // The size comes from the network's shape for the output, not from the input. The elementwise
    // cases read in[p] for each output element, so their input must hold at least as many values.
    std::vector<float> out(static_cast<size_t>(os.Count()));
    const auto constant = [&](int i) -> const ConstantTensor& { return net.constants.at(static_cast<size_t>(i)); };
    switch (l.kind) {
    case LayerKind::Conv2D:
        Convolution(l, false, is, in, os, out, constant(l.weights), constant(l.bias));
        break;
    case LayerKind::DepthwiseConv2D:
        Convolution(l, true, is, in, os, out, constant(l.weights), constant(l.bias));
        break;
    case LayerKind::TransposeConvBias:
        TransposeConvolution(l, is, in, os, out, constant(l.weights), constant(l.bias));
        break;
    case LayerKind::Relu:
        for (size_t p = 0; p < out.size(); ++p) out[p] = std::max(in[p], 0.0f);
        break;
    case LayerKind::HardSwish:
        // Gives 0 up to -3 and x itself from 3 on; in between, x = 1 gives 1 * 4 / 6 = 0.667.
        for (size_t p = 0; p < out.size(); ++p) out[p] = in[p] * std::min(std::max(in[p] + 3.0f, 0.0f), 6.0f) / 6.0f;
        break;
    case LayerKind::Logistic:
        for (size_t p = 0; p < out.size(); ++p) out[p] = ReferenceLogistic(in[p]);
        break;
    case LayerKind::Add: {
        const std::vector<float>& in2 = act.at(static_cast<size_t>(l.input2));
        for (size_t p = 0; p < out.size(); ++p) out[p] = in[p] + in2[p];
        break;
    }
    case LayerKind::Mul: {
        const std::vector<float>& in2 = act.at(static_cast<size_t>(l.input2));
        // A second input of another size is taken as one factor per channel. For 2 x 2 x 4 times 1
        // x 1 x 4, element 6 uses factor 6 % 4 = 2. Only the second input can be the small one.
        const bool perChannel = in2.size() != in.size();
        for (size_t p = 0; p < out.size(); ++p)
            out[p] = in[p] * in2[perChannel ? p % static_cast<size_t>(os.channels) : p];
        break;
    }
    case LayerKind::GlobalAveragePool:
        for (int c = 0; c < is.channels; ++c) {
            double sum = 0;
            for (int y = 0; y < is.height; ++y)
                for (int x = 0; x < is.width; ++x) sum += in[At(is, y, x, c)];
            out[static_cast<size_t>(c)] = static_cast<float>(sum / (double(is.height) * is.width));
        }
        break;
    case LayerKind::ResizeBilinear:
        ResizeBilinear(is, in, os, out);
        break;
    }
    // Stored last because `in` refers into the same table: replacing the slot earlier would
    // destroy the input of a layer that writes where it reads.
    act.at(static_cast<size_t>(l.output)) = std::move(out);
}

std::vector<std::vector<float>> RunReferenceActivations(const SegmentationNetwork& net,
                                                        const std::vector<float>& inputHWC)
{
    const TensorShape is = net.activations.at(static_cast<size_t>(net.input));
    // The operators index their inputs without checks, so a short input has to be refused before
    // any layer runs.
    if (static_cast<long long>(inputHWC.size()) != is.Count())
        throw std::invalid_argument("reference: the input holds " + std::to_string(inputHWC.size()) + " values, not " +
                                    std::to_string(is.Count()));
    std::vector<std::vector<float>> act(net.activations.size());
    act[static_cast<size_t>(net.input)] = inputHWC;
    for (const Layer& layer : net.layers) RunReferenceLayer(net, layer, act);
    return act;
}

std::vector<float> RunReference(const SegmentationNetwork& net, const std::vector<float>& inputHWC)
{
    // at() returns a reference into the temporary table, so without the move the output would be
    // copied before the table is destroyed.
    return std::move(RunReferenceActivations(net, inputHWC).at(static_cast<size_t>(net.output)));
}

bool WriteFloatTensor(const std::string& path, const std::vector<float>& values)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(values.data(), sizeof(float), values.size(), f) == values.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered data may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace testsupport
