/*
 * Turns a network description into an ordered list of GPU draw passes and gives each drawn tensor
 * a texture slot. PlanNetwork first has Checker reject what the later code, which indexes without
 * bounds checks, could not handle. It then looks backwards from convolutions and resizes for
 * multiplies and resizes to fold into their fetch, and walks the layers forwards, letting a pass
 * absorb the activations and gate convolutions that follow it. The passes are sorted so that
 * inputs are written before they are read. Only then may elementwise passes be inlined and slots
 * be shared, since both steps depend on the final pass order.
 */
#include "fx/segmentation/NetworkPlan.h"

#include <algorithm>
#include <cmath>

namespace fx::segmentation {
namespace {

// Bounds that no sensible network comes near; they keep every loop of the shaders short.
constexpr int kMaxKernel = 15;
constexpr int kMaxStride = 8;
// A mean over at most this many pixels is one pass; a larger one sums blocks first.
constexpr long long kSinglePassMean = 64;

bool sameShape(const TensorShape& a, const TensorShape& b)
{
    return a.height == b.height && a.width == b.width && a.channels == b.channels;
}

bool isElementwise(LayerKind kind)
{
    switch (kind) {
    case LayerKind::Relu:
    case LayerKind::HardSwish:
    case LayerKind::Logistic:
    case LayerKind::Add:
    case LayerKind::Mul:
        return true;
    default:
        return false;
    }
}

// Whatever is not named here becomes Mul, so callers must pass an elementwise kind; they test that
// with isElementwise or activation, or rely on Checker having refused unknown kinds.
StepKind stepOf(LayerKind kind)
{
    switch (kind) {
    case LayerKind::Relu:
        return StepKind::Relu;
    case LayerKind::HardSwish:
        return StepKind::HardSwish;
    case LayerKind::Logistic:
        return StepKind::Logistic;
    case LayerKind::Add:
        return StepKind::Add;
    default:
        return StepKind::Mul;
    }
}

// Lives for one Run and holds references to the caller's network and error text. What it
// establishes (valid indices, one writer per tensor, writers ahead of readers) is relied on by the
// rest of the planning.
class Checker {
public:
    Checker(const SegmentationNetwork& network, int maxTextureSize, std::string& error)
        : mNet(network), mMax(maxTextureSize), mError(error)
    {
    }

    bool Run()
    {
        const int count = static_cast<int>(mNet.activations.size());
        // Shapes come first, because the layer checks below do arithmetic on them and compare
        // them.
        for (int i = 0; i < count; ++i)
            if (!shapeFits(mNet.activations[static_cast<size_t>(i)]))
                return fail("activation " + std::to_string(i) + " has a shape the GPU cannot hold");
        if (!isActivation(mNet.input) || !isActivation(mNet.output)) return fail("no input or output tensor");
        if (shape(mNet.input).channels > 4) return fail("the input has more than four channels");
        if (mNet.layers.empty()) return fail("no layers");
        for (size_t i = 0; i < mNet.constants.size(); ++i)
            for (float v : mNet.constants[i].values)
                if (!std::isfinite(v)) return fail("constant " + std::to_string(i) + " is not finite");

        // Tracks which tensors hold a value as the layers are walked in list order. The network's
        // input starts as written, so a layer that writes to it is refused as a second writer.
        std::vector<bool> written(static_cast<size_t>(count), false);
        written[static_cast<size_t>(mNet.input)] = true;
        for (size_t i = 0; i < mNet.layers.size(); ++i) {
            const Layer& layer = mNet.layers[i];
            const std::string where = "layer " + std::to_string(i) + ": ";
            if (!isActivation(layer.input) || !isActivation(layer.output)) return fail(where + "bad tensor index");
            const bool binary = layer.kind == LayerKind::Add || layer.kind == LayerKind::Mul;
            if (binary && !isActivation(layer.input2)) return fail(where + "bad second tensor index");
            // The output is marked written only at the end of the loop body, so a layer that reads
            // its own output also fails here.
            if (!written[static_cast<size_t>(layer.input)] ||
                (binary && !written[static_cast<size_t>(layer.input2)]))
                return fail(where + "reads a tensor before it is written");
            // With a single writer per tensor, PlanNetwork can keep one writer index for each and
            // follow it backwards.
            if (written[static_cast<size_t>(layer.output)]) return fail(where + "writes a tensor a second time");
            if (!layerFits(layer)) return fail(where + mReason);
            written[static_cast<size_t>(layer.output)] = true;
        }
        if (!written[static_cast<size_t>(mNet.output)]) return fail("nothing writes the output");
        return true;
    }

private:
    bool fail(const std::string& why)
    {
        mError = mNet.name.empty() ? why : mNet.name + ": " + why;
        return false;
    }
    bool isActivation(int index) const { return index >= 0 && index < static_cast<int>(mNet.activations.size()); }
    const TensorShape& shape(int index) const { return mNet.activations[static_cast<size_t>(index)]; }

    bool shapeFits(const TensorShape& s) const
    {
        if (s.height <= 0 || s.width <= 0 || s.channels <= 0) return false;
        // Bounding the channels before Slices is called keeps its rounding-up addition from
        // overflowing.
        if (s.height > mMax || s.width > mMax || s.channels > 4 * mMax) return false;
        // Slices lie side by side, so the limit applies to the whole row: 256 pixels with 100
        // channels make 25 slices, 6400 texels. The product is taken in 64 bits.
        return static_cast<long long>(s.width) * Slices(s.channels) <= mMax;
    }

    // The constant `index` has exactly this shape and as many values.
    bool constantIs(int index, const std::vector<int>& want) const
    {
        if (index < 0 || index >= static_cast<int>(mNet.constants.size())) return false;
        const ConstantTensor& c = mNet.constants[static_cast<size_t>(index)];
        if (c.shape != want) return false;
        // Multiplied in 64 bits, and compared with the real number of values, so a shape that
        // promises more data than is there is refused.
        long long n = 1;
        for (int d : want) n *= d;
        return static_cast<long long>(c.values.size()) == n;
    }

    // Keeps the cause and returns false, so a check can end in "return reason(...)" or "condition
    // || reason(...)". Run then puts the layer number in front of it.
    bool reason(const char* why)
    {
        mReason = why;
        return false;
    }

    bool kernelFits(const Layer& l)
    {
        if (l.kernelHeight < 1 || l.kernelWidth < 1 || l.kernelHeight > kMaxKernel || l.kernelWidth > kMaxKernel)
            return reason("kernel size out of range");
        if (l.strideHeight < 1 || l.strideWidth < 1 || l.strideHeight > kMaxStride || l.strideWidth > kMaxStride)
            return reason("stride out of range");
        // Padding stays below the kernel size, so the first window still covers at least one real
        // row and column: a kernel of 3 allows 0 to 2.
        if (l.padTop < 0 || l.padLeft < 0 || l.padTop >= l.kernelHeight || l.padLeft >= l.kernelWidth)
            return reason("padding out of range");
        return true;
    }

    // Weights are laid out as {first, kernel height, kernel width, last}. A convolution has its
    // output channels first and input channels last; a depthwise one has 1 first and its channels
    // last.
    bool weightsFit(const Layer& l, int first, int last)
    {
        if (!constantIs(l.weights, {first, l.kernelHeight, l.kernelWidth, last}))
            return reason("weights of the wrong shape");
        // The bias has one value per output channel, which is the last dimension for depthwise
        // weights and the first otherwise. An index of -1 means there is no bias.
        const int biasSize = l.kind == LayerKind::DepthwiseConv2D ? last : first;
        if (l.bias != -1 && !constantIs(l.bias, {biasSize})) return reason("bias of the wrong shape");
        return true;
    }

    bool layerFits(const Layer& l)
    {
        const TensorShape& in = shape(l.input);
        const TensorShape& out = shape(l.output);
        switch (l.kind) {
        case LayerKind::Conv2D:
        case LayerKind::DepthwiseConv2D:
            if (!kernelFits(l)) return false;
            if (out.height > in.height || out.width > in.width) return reason("output larger than the input");
            if (l.kind == LayerKind::DepthwiseConv2D) {
                if (in.channels != out.channels) return reason("depthwise channels differ");
                return weightsFit(l, 1, in.channels);
            }
            return weightsFit(l, out.channels, in.channels);
        case LayerKind::TransposeConvBias:
            if (!kernelFits(l)) return false;
            // An upper bound worked out in 64 bits: 16 input rows with stride 2 and kernel 2 allow
            // at most 16 * 2 + 2 = 34 output rows.
            if (static_cast<long long>(out.height) > static_cast<long long>(in.height) * l.strideHeight + l.kernelHeight ||
                static_cast<long long>(out.width) > static_cast<long long>(in.width) * l.strideWidth + l.kernelWidth)
                return reason("output too large for the transposed convolution");
            return weightsFit(l, out.channels, in.channels);
        case LayerKind::Relu:
        case LayerKind::HardSwish:
        case LayerKind::Logistic:
            return sameShape(in, out) || reason("input and output shapes differ");
        case LayerKind::Add:
            return (sameShape(in, out) && sameShape(shape(l.input2), out)) || reason("added shapes differ");
        // Three forms pass: two inputs of the output's shape, or one of that shape with a 1 x 1
        // gate of one value per channel on either side. A 1 x 1 x 24 gate may scale a 16 x 16 x 24
        // picture, but two gates cannot produce a larger output.
        case LayerKind::Mul: {
            const TensorShape gate{1, 1, out.channels};
            const TensorShape& in2 = shape(l.input2);
            const bool fits = (sameShape(in, out) && (sameShape(in2, out) || sameShape(in2, gate))) ||
                (sameShape(in2, out) && sameShape(in, gate));
            return fits || reason("multiplied shapes do not broadcast");
        }
        case LayerKind::GlobalAveragePool:
            return sameShape(out, TensorShape{1, 1, in.channels}) || reason("mean of the wrong shape");
        case LayerKind::ResizeBilinear:
            return in.channels == out.channels || reason("resize changes the channels");
        }
        // Reached by a kind that no case above returns for.
        return reason("unknown layer kind");
    }

    const SegmentationNetwork& mNet;
    int mMax;
    std::string& mError;
    std::string mReason;
};

// Gives the kind a pass starts with. A Mean may still become a Gate in PlanNetwork, while Input
// and BlockSum passes are made there without a layer of their own kind.
PassKind mainKind(LayerKind kind)
{
    switch (kind) {
    case LayerKind::Conv2D:
        return PassKind::Conv;
    case LayerKind::DepthwiseConv2D:
        return PassKind::Depthwise;
    case LayerKind::TransposeConvBias:
        return PassKind::TransposeConv;
    case LayerKind::ResizeBilinear:
        return PassKind::Resize;
    case LayerKind::GlobalAveragePool:
        return PassKind::Mean;
    default:
        return PassKind::Elementwise;
    }
}

// Follows inlined values down to the tensors that have a texture, adding each once. An inlined
// pass reads only tensors written earlier, so the recursion ends. Inlined passes are elementwise
// and have no gate, so their input and step operands are all there is to follow.
void addDrawnReads(const NetworkPlan& plan, int tensor, std::vector<int>& out)
{
    // A negative index stands for no gate or no operand.
    if (tensor < 0) return;
    const int inlined = plan.tensors[static_cast<size_t>(tensor)].inlined;
    if (inlined < 0) {
        if (std::find(out.begin(), out.end(), tensor) == out.end()) out.push_back(tensor);
        return;
    }
    const PlannedPass& e = plan.inlined[static_cast<size_t>(inlined)];
    addDrawnReads(plan, e.input, out);
    for (const PassStep& step : e.steps) addDrawnReads(plan, step.operand, out);
}

// Every drawn tensor a pass reads, inlined values expanded.
std::vector<int> passReads(const NetworkPlan& plan, const PlannedPass& pass)
{
    std::vector<int> reads;
    addDrawnReads(plan, pass.input, reads);
    addDrawnReads(plan, pass.gate, reads);
    for (const PassStep& step : pass.steps) addDrawnReads(plan, step.operand, reads);
    return reads;
}

// Drawn tensors read only inside inlined values of the pass (each takes a sampler).
size_t inlinedReads(const NetworkPlan& plan, const PlannedPass& pass)
{
    // One list is shared by all inlined inputs, so a tensor that two of them read counts once.
    // Tensors the pass reads directly are left out unless an inlined value reads them too.
    std::vector<int> reads;
    for (int t : {pass.input, pass.gate})
        if (t >= 0 && plan.tensors[static_cast<size_t>(t)].inlined >= 0) addDrawnReads(plan, t, reads);
    for (const PassStep& step : pass.steps)
        if (step.operand >= 0 && plan.tensors[static_cast<size_t>(step.operand)].inlined >= 0)
            addDrawnReads(plan, step.operand, reads);
    return reads.size();
}

// Whether `reader` may compute its main input where it fetches it: passes that fetch
// each input pixel once or a few times (not a convolution with taps, not a resize).
bool mainInputMayBeInlined(const SegmentationNetwork& network, const PlannedPass& reader)
{
    switch (reader.kind) {
    case PassKind::Elementwise:
    case PassKind::BlockSum:
    case PassKind::Mean:
    case PassKind::Gate:
        return true;
    case PassKind::Conv: {
        const Layer& l = network.layers[static_cast<size_t>(reader.layer)];
        // A 1x1 convolution of stride 1 fetches one input pixel per output pixel. A resampled read
        // falls between pixels, and a caller's texture is not a value computed by a pass, so
        // neither qualifies.
        return l.kernelHeight == 1 && l.kernelWidth == 1 && l.strideHeight == 1 && l.strideWidth == 1 &&
            !reader.resampled && !reader.fromCaller;
    }
    default:
        return false;
    }
}

// Elementwise passes with one to three readers that can each compute the value are not
// drawn: each saves a pass (on llvmpipe ~0.2 ms) for a few more fetches in its readers.
void inlineElementwise(const SegmentationNetwork& network, NetworkPlan& plan)
{
    // With more readers than this, the value would be computed again in too many places, so it
    // keeps its own pass.
    constexpr int kMaxReaders = 3;
    std::vector<bool> dropped(plan.passes.size(), false);
    // Going in pass order means a candidate's own inputs have already been decided, so chains of
    // elementwise passes can be inlined into each other.
    for (size_t e = 0; e < plan.passes.size(); ++e) {
        const PlannedPass& candidate = plan.passes[e];
        // The network's output must end up in a texture, so the pass that produces it stays.
        if (candidate.kind != PassKind::Elementwise || candidate.output == plan.output) continue;
        const int value = candidate.output;
        std::vector<size_t> readers;
        bool fits = true;
        // The passes are already sorted, so readers can only come later. The search stops at the
        // first reader that rules the candidate out.
        for (size_t r = e + 1; r < plan.passes.size() && fits; ++r) {
            const PlannedPass& reader = plan.passes[r];
            if (reader.gate == value) fits = false; // a gate is read from its own texture
            bool reads = false;
            if (reader.input == value) {
                reads = true;
                fits = fits && mainInputMayBeInlined(network, reader);
            }
            // A step operand may be inlined whatever the reader's kind; only the main input and
            // the gate carry restrictions.
            for (const PassStep& step : reader.steps) reads = reads || step.operand == value;
            if (reads) readers.push_back(r);
        }
        if (!fits || readers.empty() || readers.size() > kMaxReaders) continue;
        PlanTensor& tensor = plan.tensors[static_cast<size_t>(value)];
        // Recorded on trial, because inlinedReads can only count through the value once the tensor
        // points at its inlined pass. If one reader would then exceed kMaxInlinedReads, both
        // changes are undone below.
        tensor.inlined = static_cast<int>(plan.inlined.size());
        plan.inlined.push_back(candidate);
        for (size_t r : readers)
            fits = fits && inlinedReads(plan, plan.passes[r]) <= static_cast<size_t>(kMaxInlinedReads);
        if (!fits) {
            plan.inlined.pop_back();
            tensor.inlined = -1;
            continue;
        }
        // Only marked here: erasing the pass now would shift the indices the loop is using.
        dropped[e] = true;
    }
    std::vector<PlannedPass> kept;
    for (size_t p = 0; p < plan.passes.size(); ++p)
        if (!dropped[p]) kept.push_back(std::move(plan.passes[p]));
    plan.passes = std::move(kept);
}

// Gives every tensor a slot: a pass's output takes a free slot of its texture size (or a
// new one), and a tensor's slot is freed after the last pass that reads it.
void assignSlots(NetworkPlan& plan)
{
    const size_t count = plan.tensors.size();
    // Index of the last pass that reads each tensor, -1 for none. passReads expands inlined
    // values, so the tensors behind such a value stay alive until the last pass that computes it.
    std::vector<int> lastRead(count, -1);
    for (size_t p = 0; p < plan.passes.size(); ++p)
        for (int t : passReads(plan, plan.passes[p])) lastRead[static_cast<size_t>(t)] = static_cast<int>(p);
    std::vector<bool> slotFree;
    for (size_t p = 0; p < plan.passes.size(); ++p) {
        PlanTensor& out = plan.tensors[static_cast<size_t>(plan.passes[p].output)];
        const int width = TextureWidth(out.shape);
        const int height = out.shape.height;
        // The network's output skips the search for a free slot and is not freed below, so its
        // texture is shared with no other tensor of the plan.
        const bool own = plan.passes[p].output == plan.output;
        for (size_t s = 0; s < slotFree.size() && !own; ++s) {
            // Width and height must match exactly. If pass 1 is the last to read tensor A, pass 1
            // itself gets another slot, and pass 2 may take A's if its output has the same texture
            // size.
            if (slotFree[s] && plan.slotWidth[s] == width && plan.slotHeight[s] == height) {
                out.slot = static_cast<int>(s);
                slotFree[s] = false;
                break;
            }
        }
        // The three slot lists grow together, so one index serves them all.
        if (out.slot < 0) {
            out.slot = static_cast<int>(slotFree.size());
            slotFree.push_back(false);
            plan.slotWidth.push_back(width);
            plan.slotHeight.push_back(height);
        }
        // Freed after the pass: a pass never writes the slot it reads.
        for (size_t t = 0; t < count; ++t) {
            const PlanTensor& tensor = plan.tensors[t];
            // No slot means the tensor is not drawn yet or not at all, such as an inlined value,
            // one swallowed by a merge, or an input read straight from the caller's texture.
            if (tensor.slot < 0 || static_cast<int>(t) == plan.output) continue;
            const bool readHere = lastRead[t] == static_cast<int>(p);
            // A result that no pass reads would otherwise hold its slot to the end.
            const bool neverRead = lastRead[t] < 0 && plan.passes[p].output == static_cast<int>(t);
            if (readHere || neverRead) slotFree[static_cast<size_t>(tensor.slot)] = true;
        }
    }
}

} // namespace

// Four channels fit in a texel, rounded up: 4 channels give 1 slice, 5 give 2.
int Slices(int channels) { return (channels + 3) / 4; }

const char* PassKindName(PassKind kind)
{
    switch (kind) {
    case PassKind::Input:
        return "input";
    case PassKind::Conv:
        return "conv";
    case PassKind::Depthwise:
        return "depthwise";
    case PassKind::TransposeConv:
        return "transposed conv";
    case PassKind::Resize:
        return "resize";
    case PassKind::BlockSum:
        return "block sums";
    case PassKind::Mean:
        return "mean";
    case PassKind::Gate:
        return "gate";
    case PassKind::Elementwise:
        break;
    }
    return "elementwise";
}

// Tensors come in the order they are first met. A drawn tensor gives just itself, and a negative
// index gives an empty list.
std::vector<int> DrawnReads(const NetworkPlan& plan, int tensor)
{
    std::vector<int> reads;
    addDrawnReads(plan, tensor, reads);
    return reads;
}
// In texels: 16 pixels with 24 channels take 6 slices, so 96.
int TextureWidth(const TensorShape& shape) { return shape.width * Slices(shape.channels); }

// The plan is reset first, so after a failed check it is empty and the error says why. On success
// the error text is left untouched.
bool PlanNetwork(const SegmentationNetwork& network, int maxTextureSize, NetworkPlan& plan, std::string& error)
{
    plan = NetworkPlan();
    if (!Checker(network, maxTextureSize, error).Run()) return false;

    const size_t layerCount = network.layers.size();
    const auto& shapes = network.activations;
    auto shapeOf = [&](int t) -> const TensorShape& { return shapes[static_cast<size_t>(t)]; };
    // Tensor indices stay those of the network. Tensors for block sums are appended behind them
    // later, which is why shapeOf, reading the network's own list, must not be used for those.
    for (const TensorShape& s : shapes) plan.tensors.push_back({s, -1});
    plan.input = network.input;
    plan.output = network.output;

    // Readers of each tensor (the network's output counts as one more), and writers.
    std::vector<int> readers(shapes.size(), 0);
    std::vector<int> reader(shapes.size(), -1);
    std::vector<int> writer(shapes.size(), -1);
    // A layer that reads the same tensor twice, as in x * x, counts as two readers, so onlyReader
    // does not report it and the tensor is not merged away.
    for (size_t i = 0; i < layerCount; ++i) {
        const Layer& l = network.layers[i];
        for (int t : {l.input, l.input2}) {
            if (t < 0) continue;
            ++readers[static_cast<size_t>(t)];
            reader[static_cast<size_t>(t)] = static_cast<int>(i);
        }
        writer[static_cast<size_t>(l.output)] = static_cast<int>(i);
    }
    // The extra count protects the output: with one layer reading it the count is 2, and with none
    // it is 1 but its reader is -1, so onlyReader gives -1 both times.
    ++readers[static_cast<size_t>(network.output)];
    // The one layer that reads `t`, or -1.
    auto onlyReader = [&](int t) { return readers[static_cast<size_t>(t)] == 1 ? reader[static_cast<size_t>(t)] : -1; };

    // Layers merged into a later layer's pass (a gate multiply, a resize) or into an
    // earlier one's (elementwise steps, the gate's convolutions).
    std::vector<bool> merged(layerCount, false);

    // [SECTION] Inputs fetched through a gate or a resize
    struct Source {
        // The tensor that is really fetched, which lies further back than the layer's own input
        // once a multiply or resize has been folded in.
        int tensor = -1;
        // The 1 x 1 tensor of per-channel factors for the fetched values, or -1.
        int gate = -1;
        bool resampled = false;
    };
    std::vector<Source> sources(layerCount);
    // A per-channel multiply [H, W, C] x [1, 1, C] whose product only `consumer` reads.
    auto takeGate = [&](Source& src) {
        const int m = writer[static_cast<size_t>(src.tensor)];
        // The network's input has no writer. If something else also needs the product, the
        // multiply has to be drawn anyway, so it is left alone.
        if (m < 0 || merged[static_cast<size_t>(m)] || onlyReader(src.tensor) < 0) return;
        const Layer& mul = network.layers[static_cast<size_t>(m)];
        if (mul.kind != LayerKind::Mul) return;
        const TensorShape& full = shapeOf(src.tensor);
        const TensorShape gate{1, 1, full.channels};
        // For a 1 x 1 picture the gate has the same shape as the other operand, so this is an
        // ordinary multiply and is left to become an elementwise step.
        if (full.height * full.width == 1) return;
        int x = mul.input, g = mul.input2;
        if (sameShape(shapeOf(x), gate)) std::swap(x, g);
        // Refuses a product of two full-size pictures, where neither operand is a gate.
        if (!sameShape(shapeOf(x), full) || !sameShape(shapeOf(g), gate)) return;
        merged[static_cast<size_t>(m)] = true;
        src.tensor = x;
        src.gate = g;
    };
    // Writers come before readers in the list, so a resize's entry in sources is complete when its
    // convolution gets here. With a multiply x * g at layer 5, a resize at 6 and a 1x1 convolution
    // at 7, layer 6 stores {x, g, true} and layer 7 copies it, leaving one pass for the three.
    for (size_t i = 0; i < layerCount; ++i) {
        const Layer& l = network.layers[i];
        // Only a convolution with one tap per output pixel can take over the resize; more taps
        // would each need a bilinear read.
        const bool pointwise = l.kind == LayerKind::Conv2D && l.kernelHeight == 1 && l.kernelWidth == 1 &&
            l.strideHeight == 1 && l.strideWidth == 1 && l.padTop == 0 && l.padLeft == 0;
        if (l.kind != LayerKind::ResizeBilinear && l.kind != LayerKind::DepthwiseConv2D && l.kind != LayerKind::Conv2D)
            continue;
        Source src{l.input, -1, l.kind == LayerKind::ResizeBilinear};
        const int r = writer[static_cast<size_t>(l.input)];
        if (pointwise && r >= 0 && network.layers[static_cast<size_t>(r)].kind == LayerKind::ResizeBilinear &&
            onlyReader(l.input) == static_cast<int>(i)) {
            // The resize's own source (with its gate) read bilinearly.
            merged[static_cast<size_t>(r)] = true;
            src = sources[static_cast<size_t>(r)];
        }
        // A source carries one gate at most, so one that came along with the resize is kept.
        if (src.gate < 0) takeGate(src);
        sources[i] = src;
    }

    // [SECTION] Passes
    struct Scheduled {
        PlannedPass pass;
        size_t position; // the last merged layer: every input is written before it
        int order;       // within a position: block sums before their mean
    };
    std::vector<Scheduled> scheduled;
    // The one convolution that reads the network's input, if that is how it is read.
    int callerReader = onlyReader(network.input);
    if (callerReader >= 0) {
        const Layer& r = network.layers[static_cast<size_t>(callerReader)];
        const Source& src = sources[static_cast<size_t>(callerReader)];
        // Other layer kinds have no entry in sources (tensor is -1) and so fail this test, which
        // leaves the input to a pass of its own.
        const bool plain = src.tensor == network.input && src.gate < 0 && !src.resampled;
        if ((r.kind != LayerKind::Conv2D && r.kind != LayerKind::DepthwiseConv2D) || !plain) callerReader = -1;
    }
    if (callerReader < 0) {
        PlannedPass input;
        input.kind = PassKind::Input;
        input.output = network.input;
        // Order -1 puts this pass ahead of whatever else is scheduled at position 0.
        scheduled.push_back({input, 0, -1});
    }

    // A 1x1 convolution of a 1 x 1 picture with few enough input slices for a gate.
    auto gateConv = [&](int layer) {
        if (layer < 0) return false;
        const Layer& c = network.layers[static_cast<size_t>(layer)];
        const TensorShape& in = shapeOf(c.input);
        return c.kind == LayerKind::Conv2D && c.kernelHeight == 1 && c.kernelWidth == 1 && c.padTop == 0 &&
            c.padLeft == 0 && in.height == 1 && in.width == 1 && Slices(in.channels) <= kMaxGateSlices;
    };
    auto activation = [&](int layer) {
        if (layer < 0) return false;
        const LayerKind k = network.layers[static_cast<size_t>(layer)].kind;
        return k == LayerKind::Relu || k == LayerKind::HardSwish || k == LayerKind::Logistic;
    };

    for (size_t i = 0; i < layerCount; ++i) {
        // Layers taken by an earlier pass lie ahead of that pass's own layer, so they are already
        // marked when the loop reaches them.
        if (merged[i]) continue;
        const Layer& l = network.layers[i];
        PlannedPass pass;
        pass.kind = mainKind(l.kind);
        pass.layer = static_cast<int>(i);
        pass.input = l.input;
        pass.output = l.output;
        pass.inputShape = shapeOf(l.input);
        size_t position = i;
        // Extends the pass by one layer, whose output becomes the pass's output. The position
        // moves along: if layer 3 absorbs an Add at layer 9 whose other operand comes from layer
        // 8, the pass has to run after the one for layer 8.
        auto take = [&](int layer) {
            merged[static_cast<size_t>(layer)] = true;
            position = std::max(position, static_cast<size_t>(layer));
            pass.output = network.layers[static_cast<size_t>(layer)].output;
        };
        if (pass.kind == PassKind::Conv || pass.kind == PassKind::Depthwise || pass.kind == PassKind::Resize) {
            pass.input = sources[i].tensor;
            pass.gate = sources[i].gate;
            pass.resampled = sources[i].resampled;
            // A resize's own input as it sees it is its output's size, resampled.
            if (pass.kind == PassKind::Resize) pass.inputShape = shapeOf(l.output);
            pass.fromCaller = static_cast<int>(i) == callerReader;
        }
        if (pass.kind == PassKind::Elementwise) {
            PassStep step{stepOf(l.kind), l.input2};
            // The main input is the one of the output's shape; the other may broadcast.
            if (l.input2 >= 0 && !sameShape(shapeOf(l.input), shapeOf(l.output))) std::swap(pass.input, step.operand);
            pass.steps.push_back(step);
        }
        if (pass.kind == PassKind::Mean) {
            // Looks for a mean followed by a 1x1 convolution, activations and perhaps a second
            // such convolution, which one Gate pass can compute. For mean, convolution, Relu,
            // convolution, Logistic, Relu goes to hidden, the second convolution to layer2, and
            // Logistic joins as a step further down.
            const int first = onlyReader(l.output);
            if (l.output != network.output && gateConv(first)) {
                pass.kind = PassKind::Gate;
                // From here the pass's layer is the first convolution, not the mean, so the code
                // below takes the averaged picture from l.
                pass.layer = first;
                take(first);
                // Activations, then a second convolution; without one they are plain steps.
                std::vector<int> between;
                int next = pass.output == network.output ? -1 : onlyReader(pass.output);
                while (activation(next) && pass.output != network.output) {
                    between.push_back(next);
                    take(next);
                    next = pass.output == network.output ? -1 : onlyReader(pass.output);
                }
                if (gateConv(next)) {
                    for (int b : between) pass.hidden.push_back(stepOf(network.layers[static_cast<size_t>(b)].kind));
                    pass.layer2 = next;
                    take(next);
                } else {
                    // The activations have been taken already, so they must be kept as steps or
                    // they would be lost from the network.
                    for (int b : between) pass.steps.push_back({stepOf(network.layers[static_cast<size_t>(b)].kind), -1});
                }
            }
        }
        // Elementwise readers that are the only reader of the value so far join the pass.
        const TensorShape outShape = shapeOf(pass.output);
        for (;;) {
            const int value = pass.output;
            if (value == network.output) break;
            const int next = onlyReader(value);
            // The reader may already belong to another pass, for instance a multiply folded into a
            // convolution's fetch as its gate.
            if (next < 0 || merged[static_cast<size_t>(next)]) break;
            const Layer& n = network.layers[static_cast<size_t>(next)];
            // A pass draws one size. A 1 x 1 value that is multiplied into a larger picture
            // therefore ends the chain.
            if (!isElementwise(n.kind) || !sameShape(shapeOf(n.output), outShape)) break;
            const int operand = n.input == value ? n.input2 : n.input;
            int operands = 0;
            for (const PassStep& s : pass.steps) operands += s.operand >= 0 ? 1 : 0;
            // Only steps with a second tensor count towards the limit; activations can go on
            // joining after it is reached.
            if (operand >= 0 && operands == kMaxPassOperands) break;
            pass.steps.push_back({stepOf(n.kind), operand});
            take(next);
        }
        if (pass.kind == PassKind::Mean || pass.kind == PassKind::Gate) {
            const TensorShape& in = shapeOf(l.input);
            const long long pixels = static_cast<long long>(in.height) * in.width;
            // Always the pixel count of the full picture, also when the pass adds up block sums:
            // the sum of all the sums divided by it is the mean.
            pass.divisor = static_cast<float>(pixels);
            if (pixels > kSinglePassMean) {
                PlannedPass sums;
                sums.kind = PassKind::BlockSum;
                sums.input = l.input;
                sums.inputShape = in;
                // A block side near the square root of the longer side keeps both passes' loops
                // short. A 9 x 16 picture has 144 pixels, so block is 4 and there are 3 x 4
                // blocks; the bottom ones cover a single row, which does no harm since they hold
                // sums, not means.
                sums.block = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(std::max(in.height, in.width)))));
                const TensorShape blocks{(in.height + sums.block - 1) / sums.block,
                                         (in.width + sums.block - 1) / sums.block, in.channels};
                sums.output = static_cast<int>(plan.tensors.size());
                plan.tensors.push_back({blocks, -1});
                pass.input = sums.output;
                scheduled.push_back({sums, position, 0});
            }
            // Looked up in the plan because the input may now be the block-sum tensor, which the
            // network's shapes do not include.
            pass.inputShape = plan.tensors[static_cast<size_t>(pass.input)].shape;
        }
        scheduled.push_back({pass, position, 1});
    }
    // A pass may have moved behind later layers by absorbing them, so creation order is not a
    // valid drawing order. Sorting by position restores it.
    std::stable_sort(scheduled.begin(), scheduled.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.position != b.position ? a.position < b.position : a.order < b.order;
    });
    for (Scheduled& s : scheduled) plan.passes.push_back(std::move(s.pass));
    // Inlining must come before the slots are given out: it removes passes and lengthens the time
    // their inputs have to stay in a texture.
    inlineElementwise(network, plan);
    assignSlots(plan);
    return true;
}

} // namespace fx::segmentation
