// The segmentation network's passes (fx/segmentation/GpuNetwork): one fragment per
// output texel of a tensor texture, four channels at a time. A program is a header, the
// main operation's `compute`, the pass's elementwise steps and the common main; the
// steps are written by fx/segmentation/GpuNetwork.cpp from the kStep* lines below.
//
// Tensor H x W x C: a texture of (W * S) x H texels, S = ceil(C / 4), slice s in columns
// s * W .. s * W + W - 1; tensor row 0 is the texture's top row. Every fetch is in range:
// taps outside the input are skipped (zero padding), never fetched.
#pragma once

namespace fx::shaders {

// -- Segmentation pass header --  In: src0, shape0 (height, width, slices), outShape, channels.  Out: at(), weight(), logistic().
constexpr char kSegmentationHeaderFS[] = R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D src0;
uniform ivec3 shape0;
uniform ivec3 outShape;
uniform int channels;

// Slice s, column x of tensor row `row`.
vec4 at(sampler2D t, ivec3 shape, int row, int x, int s)
{
    return texelFetch(t, ivec2(s * shape.y + x, shape.x - 1 - row), 0);
}

// a / b rounded down for 0 <= a and 1 <= b below 2^14 (texel coordinates, sizes,
// strides), in floats: (a + 0.5) / b stays 0.5 / b (at least 3e-5) away from a whole
// number, far beyond the division's rounding. llvmpipe divides floats as vectors but
// integers lane by lane.
int floorDivide(int a, int b) { return int((float(a) + 0.5) / float(b)); }

// What is not a finite number becomes 0 (the caller's texture may hold anything).
vec4 finiteOnly(vec4 c)
{
    c = mix(c, vec4(0.0), isnan(c));
    return mix(c, vec4(0.0), isinf(c));
}

// 1 / (1 + exp(-v)) without overflow: exp of a negative number only.
vec4 logistic(vec4 v)
{
    vec4 e = exp(-abs(v));
    vec4 positive = 1.0 / (1.0 + e);
    return mix(e * positive, positive, greaterThanEqual(v, vec4(0.0)));
}
)glsl";

// -- Weights --  In: weights (the shared atlas), weightRow (the layer's first row), kernel, stride, pad.  Out: weight(column, slice), mixChannels().
constexpr char kSegmentationWeightsFS[] = R"glsl(
uniform sampler2D weights;
uniform int weightRow;
uniform ivec2 kernel;
uniform ivec2 stride;
uniform ivec2 pad;

vec4 weightAt(int first, int column, int s) { return texelFetch(weights, ivec2(column, first + s), 0); }
vec4 weight(int column, int s) { return weightAt(weightRow, column, s); }

// The four output channels of slice s from one input texel: a column of four weights per input channel.
vec4 mixChannelsAt(int first, int column, int s, vec4 a)
{
    return mat4(weightAt(first, column, s), weightAt(first, column + 1, s), weightAt(first, column + 2, s),
                weightAt(first, column + 3, s)) * a;
}
vec4 mixChannels(int column, int s, vec4 a) { return mixChannelsAt(weightRow, column, s, a); }
)glsl";

// -- Main input, fetched --  In: inSize (the input's height and width as the layer sees it).  Out: source(row, x, slice).
constexpr char kSegmentationSourceFS[] = R"glsl(
uniform ivec2 inSize;

vec4 source(int row, int x, int s) { return gated(loaded(fetch0(row, x, s)), s); }
)glsl";

// -- Main input, resized --  In: inSize, scale (shape0 / inSize: rows, columns).  Bilinear, half-pixel centres, clamped at the edges.
constexpr char kSegmentationResampledSourceFS[] = R"glsl(
uniform ivec2 inSize;
uniform vec2 scale;

vec4 source(int row, int x, int s)
{
    float sy = max((float(row) + 0.5) * scale.x - 0.5, 0.0);
    float sx = max((float(x) + 0.5) * scale.y - 0.5, 0.0);
    int y0 = min(int(sy), shape0.x - 1);
    int x0 = min(int(sx), shape0.y - 1);
    int y1 = min(y0 + 1, shape0.x - 1);
    int x1 = min(x0 + 1, shape0.y - 1);
    float fy = clamp(sy - float(y0), 0.0, 1.0);
    float fx = clamp(sx - float(x0), 0.0, 1.0);
    vec4 top = mix(fetch0(y0, x0, s), fetch0(y0, x1, s), fx);
    vec4 bottom = mix(fetch0(y1, x0, s), fetch0(y1, x1, s), fx);
    return gated(mix(top, bottom, fy), s);
}
)glsl";

// -- Per-channel gate of the main input --  In: gate ([1, 1, C]), gateShape.
constexpr char kSegmentationGatedFS[] = R"glsl(
uniform sampler2D gate;
uniform ivec3 gateShape;
vec4 gated(vec4 v, int s) { return v * at(gate, gateShape, 0, 0, s); }
)glsl";
constexpr char kSegmentationUngatedFS[] = "vec4 gated(vec4 v, int s) { return v; }\n";
// The main input as loaded: the caller's texture (kSegmentationCallerFS) or a tensor of the run.
constexpr char kSegmentationCallerFS[] = "vec4 loaded(vec4 v) { return finiteOnly(v); }\n";
constexpr char kSegmentationTensorFS[] = "vec4 loaded(vec4 v) { return v; }\n";

// -- Convolution --  out(row, x) = bias + sum over taps inside the input of W * in(row * stride + k - pad).
constexpr char kSegmentationConvFS[] = R"glsl(
vec4 compute(int row, int x, int s)
{
    vec4 acc = weight(0, s);
    for (int ky = 0; ky < kernel.x; ++ky) {
        int iy = row * stride.x + ky - pad.x;
        if (iy < 0 || iy >= inSize.x) continue;
        for (int kx = 0; kx < kernel.y; ++kx) {
            int ix = x * stride.y + kx - pad.y;
            if (ix < 0 || ix >= inSize.y) continue;
            int column = 1 + (ky * kernel.y + kx) * shape0.z * 4;
            for (int si = 0; si < shape0.z; ++si) acc += mixChannels(column + 4 * si, s, source(iy, ix, si));
        }
    }
    return acc;
}
)glsl";

// -- Depthwise convolution --  Each channel with its own kernel.
constexpr char kSegmentationDepthwiseFS[] = R"glsl(
vec4 compute(int row, int x, int s)
{
    vec4 acc = weight(0, s);
    for (int ky = 0; ky < kernel.x; ++ky) {
        int iy = row * stride.x + ky - pad.x;
        if (iy < 0 || iy >= inSize.x) continue;
        for (int kx = 0; kx < kernel.y; ++kx) {
            int ix = x * stride.y + kx - pad.y;
            if (ix < 0 || ix >= inSize.y) continue;
            acc += source(iy, ix, s) * weight(1 + ky * kernel.y + kx, s);
        }
    }
    return acc;
}
)glsl";

// -- Transposed convolution with bias --  Input pixel i spreads to i * stride + k - pad; no kernel flip.
// The input pixels that reach (row, x) are found with one division per axis (llvmpipe
// divides integers lane by lane), then stepped through the kernel by the stride.
constexpr char kSegmentationTransposeConvFS[] = R"glsl(
vec4 compute(int row, int x, int s)
{
    vec4 acc = weight(0, s);
    int ty = row + pad.x;
    int tx = x + pad.y;
    int iyLast = floorDivide(ty, stride.x);
    int ixLast = floorDivide(tx, stride.y);
    for (int ky = ty - iyLast * stride.x, iy = iyLast; ky < kernel.x; ky += stride.x, --iy) {
        if (iy < 0 || iy >= shape0.x) continue;
        for (int kx = tx - ixLast * stride.y, ix = ixLast; kx < kernel.y; kx += stride.y, --ix) {
            if (ix < 0 || ix >= shape0.y) continue;
            int column = 1 + (ky * kernel.y + kx) * shape0.z * 4;
            for (int si = 0; si < shape0.z; ++si) acc += mixChannels(column + 4 * si, s, fetch0(iy, ix, si));
        }
    }
    return acc;
}
)glsl";

// -- Bilinear resize --  The resampled main input as it is.
constexpr char kSegmentationResizeFS[] = R"glsl(
vec4 compute(int row, int x, int s) { return source(row, x, s); }
)glsl";

// -- Elementwise --  The input as it is; the steps do the rest.
constexpr char kSegmentationElementwiseFS[] = R"glsl(
vec4 compute(int row, int x, int s) { return fetch0(row, x, s); }
)glsl";

// -- Network input --  The caller's texture; what is not a finite number becomes 0.
constexpr char kSegmentationInputFS[] = R"glsl(
vec4 compute(int row, int x, int s) { return finiteOnly(fetch0(row, x, s)); }
)glsl";

// -- Block sums --  In: block.  Output pixel (row, x) is the sum of input rows row * block .. and columns x * block ..
constexpr char kSegmentationBlockSumFS[] = R"glsl(
uniform int block;

vec4 compute(int row, int x, int s)
{
    vec4 sum = vec4(0.0);
    int y1 = min(row * block + block, shape0.x);
    int x1 = min(x * block + block, shape0.y);
    for (int y = row * block; y < y1; ++y)
        for (int xx = x * block; xx < x1; ++xx) sum += fetch0(y, xx, s);
    return sum;
}
)glsl";

// -- Mean --  In: divisor.  The sum of the whole input (pixels or block sums) over divisor.
constexpr char kSegmentationMeanFS[] = R"glsl(
uniform float divisor;

vec4 compute(int row, int x, int s)
{
    vec4 sum = vec4(0.0);
    for (int y = 0; y < shape0.x; ++y)
        for (int xx = 0; xx < shape0.y; ++xx) sum += fetch0(y, xx, s);
    return sum / divisor;
}
)glsl";

// -- Squeeze-and-excite gate --  In: divisor, kMaxGateSlices (a constant ahead of it).  The means of every input slice, then one 1x1 convolution
// (kSegmentationGateOneFS) or two with hidden() between (kSegmentationGateTwoFS: weightRow2, hiddenSlices).
constexpr char kSegmentationGateMeansFS[] = R"glsl(
uniform float divisor;

vec4 compute(int row, int x, int s)
{
    vec4 means[kMaxGateSlices];
    for (int si = 0; si < shape0.z; ++si) {
        vec4 sum = vec4(0.0);
        for (int y = 0; y < shape0.x; ++y)
            for (int xx = 0; xx < shape0.y; ++xx) sum += fetch0(y, xx, si);
        means[si] = sum / divisor;
    }
)glsl";
constexpr char kSegmentationGateOneFS[] = R"glsl(
    vec4 acc = weight(0, s);
    for (int si = 0; si < shape0.z; ++si) acc += mixChannels(1 + 4 * si, s, means[si]);
    return acc;
}
)glsl";
constexpr char kSegmentationGateTwoFS[] = R"glsl(
    vec4 acc = weightAt(weightRow2, 0, s);
    for (int m = 0; m < hiddenSlices; ++m) {
        vec4 h = weight(0, m);
        for (int si = 0; si < shape0.z; ++si) h += mixChannels(1 + 4 * si, m, means[si]);
        acc += mixChannelsAt(weightRow2, 1 + 4 * m, s, hidden(h));
    }
    return acc;
}
)glsl";
constexpr char kSegmentationGateTwoUniformsFS[] = "uniform int weightRow2;\nuniform int hiddenSlices;\n";

// -- Steps --  One line per elementwise step on v; Add and Mul with the operand's fetch (%s).
constexpr char kStepReluFS[] = "    v = max(v, vec4(0.0));\n";
constexpr char kStepHardSwishFS[] = "    v = v * clamp(v + 3.0, 0.0, 6.0) / 6.0;\n";
constexpr char kStepLogisticFS[] = "    v = logistic(v);\n";
constexpr char kStepAddFS[] = "    v = v + %s;\n";
constexpr char kStepMulFS[] = "    v = v * %s;\n";
// A tensor fetched by name (%s: a sampler `name`, its shape `nameShape`). An operand of
// shape [1, 1, C] broadcasts: its row and column are clamped to 0.
constexpr char kTensorUniformsFS[] = "uniform sampler2D %s;\nuniform ivec3 %sShape;\n";
constexpr char kTensorFetchFS[] = "at(%s, %sShape, min(row, %sShape.x - 1), min(x, %sShape.y - 1), s)";
// -- Main input fetch --  The main input at (row, x, s): %s its value (a tensor of the run or an inlined value).
constexpr char kFetchMainFS[] = "vec4 fetch0(int row, int x, int s) { return %s; }\n";
// An elementwise pass that is not drawn, computed by its reader: value%s (the tensor's
// number) starts with its input's fetch (%s), then its steps and "return v; }".
constexpr char kInlinedValueFS[] = "vec4 value%s(int row, int x, int s)\n{\n";
constexpr char kInlinedStartFS[] = "    vec4 v = %s;\n";

// -- Main --  The output texel's slice, column and row; channels beyond the tensor's are 0.
constexpr char kSegmentationMainFS[] = R"glsl(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int s = floorDivide(p.x, outShape.y);
    int x = p.x - s * outShape.y;
    int row = outShape.x - 1 - p.y;
    vec4 v = compute(row, x, s);
    v = steps(v, row, x, s);
    ivec4 lane = ivec4(4 * s) + ivec4(0, 1, 2, 3);
    fragColor = mix(vec4(0.0), v, lessThan(lane, ivec4(channels)));
}
)glsl";

} // namespace fx::shaders
