/*
 * Reads a TensorFlow Lite FlatBuffer into a SegmentationNetwork and fails on operators or settings
 * that the layer list has no form for. ReadTfliteModel checks size and identifier, aligns the
 * bytes and runs the verifier down from ModelTable; only then does a Reader follow the tables,
 * whose accessors check no bounds. Reader::Read first records the tensors, then takes the
 * operators in file order, which turn tensors into activations or constants and add layers. A
 * problem is thrown by Fail as a ReadError, gains the operator's number in Read and the model's
 * name in ReadTfliteModel, and is returned as text beside an empty network.
 */
#include "fx/segmentation/TfliteModelReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <flatbuffers/flatbuffers.h>
#include <limits>
#include <memory>
#include <sstream>

// Index of this file:
// [SECTION] The FlatBuffer tables: the fields of the TensorFlow Lite schema that are read
// [SECTION] Tensors: shapes, caps, constants and float16
// [SECTION] Operators, one function each
// [SECTION] The graph: execution order, inputs and outputs

namespace fx::segmentation {
namespace {

// [SECTION] The FlatBuffer tables: the fields of the TensorFlow Lite schema that are read
// A field's vtable slot is 4 + 2 * (its number in the schema; a union takes two numbers).
// Each table's Verify checks, with the FlatBuffers verifier, exactly the fields that are
// read, so nothing after verification reads outside the buffer.
constexpr flatbuffers::voffset_t Slot(int field) { return static_cast<flatbuffers::voffset_t>(4 + 2 * field); }

using IntVector = flatbuffers::Vector<int32_t>;
using ByteVector = flatbuffers::Vector<uint8_t>;
template <typename T>
using TableVector = flatbuffers::Vector<flatbuffers::Offset<T>>;

// A view laid over the bytes of the buffer, never built as an object: GetRoot and the offsets give
// pointers of these types straight into the file. That is why neither it nor the structs derived
// from it may gain data members or virtual functions.
struct SchemaTable : flatbuffers::Table {
    // FlatBuffers by default leaves out a field equal to its schema default, so `fallback` has to
    // be that default: the dilation reads in Convolution pass 1, the other reads 0.
    template <typename T>
    T Scalar(int field, T fallback) const
    {
        return GetField<T>(Slot(field), fallback);
    }
    template <typename P>
    const P* Pointer(int field) const
    {
        return GetPointer<const P*>(Slot(field));
    }
    // True for a missing field as well, so a pass means only that a value, if present, lies inside
    // the buffer. Whether it is required is for the Reader to decide.
    template <typename T>
    bool VerifyScalar(const flatbuffers::Verifier& v, int field) const
    {
        return VerifyField<T>(v, Slot(field), sizeof(T));
    }
    bool VerifyIntVector(flatbuffers::Verifier& v, int field) const
    {
        return VerifyOffset(v, Slot(field)) && v.VerifyVector(Pointer<IntVector>(field));
    }
    bool VerifyByteVector(flatbuffers::Verifier& v, int field) const
    {
        return VerifyOffset(v, Slot(field)) && v.VerifyVector(Pointer<ByteVector>(field));
    }
    bool VerifyString(flatbuffers::Verifier& v, int field) const
    {
        return VerifyOffset(v, Slot(field)) && v.VerifyString(Pointer<flatbuffers::String>(field));
    }
    template <typename T>
    bool VerifyTables(flatbuffers::Verifier& v, int field) const
    {
        // The offset is read only once it is known to lie inside the buffer.
        if (!VerifyOffset(v, Slot(field))) return false;
        const auto* tables = Pointer<TableVector<T>>(field);
        if (!v.VerifyVector(tables)) return false;
        if (tables) {
            for (flatbuffers::uoffset_t i = 0; i < tables->size(); ++i) {
                if (!tables->Get(i)->Verify(v)) return false;
            }
        }
        return true;
    }
};

// The option tables: scalars only, verified by the union type the operator names.
enum OptionsType : uint8_t {
    kConv2DOptions = 1,
    kDepthwiseConv2DOptions = 2,
    kPool2DOptions = 5,
    kAddOptions = 11,
    kResizeBilinearOptions = 15,
    kMulOptions = 21,
    kReducerOptions = 27,
};

// The table does not say which type it is, so VerifyAs checks the fields of the type named beside
// it in the operator. Another type passes with its fields unchecked, which holds only because
// Reader::Options refuses a table whose type is not the expected one. A new option read in the
// Reader needs its field added here too.
struct OptionsTable : SchemaTable {
    bool VerifyAs(flatbuffers::Verifier& v, uint8_t type) const
    {
        if (!VerifyTableStart(v)) return false;
        bool ok = true;
        switch (type) {
        case kConv2DOptions: // padding, stride w, stride h, activation, dilation w, dilation h
            ok = VerifyScalar<int8_t>(v, 0) && VerifyScalar<int32_t>(v, 1) && VerifyScalar<int32_t>(v, 2) &&
                VerifyScalar<int8_t>(v, 3) && VerifyScalar<int32_t>(v, 4) && VerifyScalar<int32_t>(v, 5);
            break;
        case kDepthwiseConv2DOptions: // padding, stride w, h, multiplier, activation, dilation w, h
            ok = VerifyScalar<int8_t>(v, 0) && VerifyScalar<int32_t>(v, 1) && VerifyScalar<int32_t>(v, 2) &&
                VerifyScalar<int32_t>(v, 3) && VerifyScalar<int8_t>(v, 4) && VerifyScalar<int32_t>(v, 5) &&
                VerifyScalar<int32_t>(v, 6);
            break;
        case kPool2DOptions: // padding, stride w, h, filter w, h, activation
            ok = VerifyScalar<int8_t>(v, 0) && VerifyScalar<int32_t>(v, 1) && VerifyScalar<int32_t>(v, 2) &&
                VerifyScalar<int32_t>(v, 3) && VerifyScalar<int32_t>(v, 4) && VerifyScalar<int8_t>(v, 5);
            break;
        case kAddOptions:
        case kMulOptions:
            ok = VerifyScalar<int8_t>(v, 0);
            break;
        case kResizeBilinearOptions:
            ok = VerifyScalar<uint8_t>(v, 2) && VerifyScalar<uint8_t>(v, 3);
            break;
        case kReducerOptions:
            ok = VerifyScalar<uint8_t>(v, 0);
            break;
        default:
            break; // not read
        }
        return ok && v.EndTable();
    }
};

struct OperatorCodeTable : SchemaTable {
    bool Verify(flatbuffers::Verifier& v) const
    {
        return VerifyTableStart(v) && VerifyScalar<int8_t>(v, 0) && VerifyString(v, 1) && VerifyScalar<int32_t>(v, 2) &&
            VerifyScalar<int32_t>(v, 3) && v.EndTable();
    }
    // The larger of the deprecated int8 code and the int32 one (files store either).
    int32_t Code() const { return std::max<int32_t>(Scalar<int8_t>(0, 0), Scalar<int32_t>(3, 0)); }
    const flatbuffers::String* CustomCode() const { return Pointer<flatbuffers::String>(1); }
};

struct TensorTable : SchemaTable {
    bool Verify(flatbuffers::Verifier& v) const
    {
        return VerifyTableStart(v) && VerifyIntVector(v, 0) && VerifyScalar<int8_t>(v, 1) &&
            VerifyScalar<uint32_t>(v, 2) && VerifyString(v, 3) && v.EndTable();
    }
    const IntVector* Shape() const { return Pointer<IntVector>(0); }
    int8_t Type() const { return Scalar<int8_t>(1, 0); }
    uint32_t Buffer() const { return Scalar<uint32_t>(2, 0); }
    const flatbuffers::String* Name() const { return Pointer<flatbuffers::String>(3); }
};

struct OperatorTable : SchemaTable {
    bool Verify(flatbuffers::Verifier& v) const
    {
        if (!(VerifyTableStart(v) && VerifyScalar<uint32_t>(v, 0) && VerifyIntVector(v, 1) && VerifyIntVector(v, 2) &&
              VerifyScalar<uint8_t>(v, 3) && VerifyOffset(v, Slot(4)) && VerifyByteVector(v, 5)))
            return false;
        // The type and the options' offset were checked just above, so both may be read now. The
        // type has to come first, as the same offset can lead to any of the tables VerifyAs knows.
        const auto* options = Options();
        return (!options || options->VerifyAs(v, OptionsType())) && v.EndTable();
    }
    uint32_t OpcodeIndex() const { return Scalar<uint32_t>(0, 0); }
    const IntVector* Inputs() const { return Pointer<IntVector>(1); }
    const IntVector* Outputs() const { return Pointer<IntVector>(2); }
    uint8_t OptionsType() const { return Scalar<uint8_t>(3, 0); }
    const OptionsTable* Options() const { return Pointer<OptionsTable>(4); }
    const ByteVector* CustomOptions() const { return Pointer<ByteVector>(5); }
};

struct SubGraphTable : SchemaTable {
    bool Verify(flatbuffers::Verifier& v) const
    {
        return VerifyTableStart(v) && VerifyTables<TensorTable>(v, 0) && VerifyIntVector(v, 1) &&
            VerifyIntVector(v, 2) && VerifyTables<OperatorTable>(v, 3) && v.EndTable();
    }
    const TableVector<TensorTable>* Tensors() const { return Pointer<TableVector<TensorTable>>(0); }
    const IntVector* Inputs() const { return Pointer<IntVector>(1); }
    const IntVector* Outputs() const { return Pointer<IntVector>(2); }
    const TableVector<OperatorTable>* Operators() const { return Pointer<TableVector<OperatorTable>>(3); }
};

struct BufferTable : SchemaTable {
    bool Verify(flatbuffers::Verifier& v) const
    {
        return VerifyTableStart(v) && VerifyByteVector(v, 0) && VerifyScalar<uint64_t>(v, 1) &&
            VerifyScalar<uint64_t>(v, 2) && v.EndTable();
    }
    const ByteVector* Data() const { return Pointer<ByteVector>(0); }
    // Data stored after the FlatBuffer (files over 2 GB): not supported.
    bool External() const { return Scalar<uint64_t>(1, 0) != 0 || Scalar<uint64_t>(2, 0) != 0; }
};

struct ModelTable : SchemaTable {
    bool Verify(flatbuffers::Verifier& v) const
    {
        return VerifyTableStart(v) && VerifyScalar<uint32_t>(v, 0) && VerifyTables<OperatorCodeTable>(v, 1) &&
            VerifyTables<SubGraphTable>(v, 2) && VerifyTables<BufferTable>(v, 4) && v.EndTable();
    }
    uint32_t Version() const { return Scalar<uint32_t>(0, 0); }
    const TableVector<OperatorCodeTable>* OperatorCodes() const { return Pointer<TableVector<OperatorCodeTable>>(1); }
    const TableVector<SubGraphTable>* SubGraphs() const { return Pointer<TableVector<SubGraphTable>>(2); }
    const TableVector<BufferTable>* Buffers() const { return Pointer<TableVector<BufferTable>>(4); }
};

// An absent vector counts as empty. A test on Size is therefore also the null test: once it is
// known not to be 0, the pointer may be followed.
template <typename T>
flatbuffers::uoffset_t Size(const flatbuffers::Vector<T>* v)
{
    return v ? v->size() : 0;
}

// [SECTION] Tensors: shapes, caps, constants and float16
enum TensorType : int8_t { kFloat32 = 0, kFloat16 = 1, kInt32 = 2 };

enum BuiltinCode : int32_t {
    kAdd = 0,
    kAveragePool2D = 1,
    kConv2D = 3,
    kDepthwiseConv2D = 4,
    kDequantize = 6,
    kLogistic = 14,
    kMul = 18,
    kRelu = 19,
    kResizeBilinear = 23,
    kCustom = 32,
    kMean = 40,
    kHardSwish = 117,
};

std::string CodeName(int32_t code)
{
    switch (code) {
    case kAdd:
        return "ADD";
    case kAveragePool2D:
        return "AVERAGE_POOL_2D";
    case kConv2D:
        return "CONV_2D";
    case kDepthwiseConv2D:
        return "DEPTHWISE_CONV_2D";
    case kDequantize:
        return "DEQUANTIZE";
    case kLogistic:
        return "LOGISTIC";
    case kMul:
        return "MUL";
    case kRelu:
        return "RELU";
    case kResizeBilinear:
        return "RESIZE_BILINEAR";
    case kCustom:
        return "CUSTOM";
    case kMean:
        return "MEAN";
    case kHardSwish:
        return "HARD_SWISH";
    default:
        return "code " + std::to_string(code);
    }
}

constexpr char kTransposeConvName[] = "Convolution2DTransposeBias";

// A failure's reason, thrown inside the reader only and caught at its boundary.
struct ReadError {
    std::string reason;
};

// Joins the parts into one message and throws; it never returns, so the code after a failed check
// may rely on the condition. A one-byte integer would be streamed as a character, which is why
// callers wrap such values in int().
template <typename... Parts>
[[noreturn]] void Fail(const Parts&... parts)
{
    std::ostringstream s;
    (s << ... << parts);
    throw ReadError{s.str()};
}

std::string ShapeText(const std::vector<long long>& dims)
{
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i) text += (i ? "," : "") + std::to_string(dims[i]);
    return text + "]";
}

// Exact: every finite float16 is a float32. Infinity and NaN give false.
bool HalfToFloat(uint16_t half, float& value)
{
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    if (exponent == 0x1f) return false;
    // A normal number is (1024 + mantissa) * 2^(exponent - 25): 0xC500 has exponent 17 and
    // mantissa 256, so 1280 * 2^-8 = 5, and the sign bit makes it -5. Exponent 0 marks zero and
    // the subnormals, which lack the leading 1024 and share the scale 2^-24, so 0x0001 gives
    // 2^-24.
    const float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                          : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    value = (half & 0x8000) ? -magnitude : magnitude;
    return true;
}

// A tensor as the file declares it, after the checks in Read. `data` points into the model's
// buffer and is not owned, so the buffer must outlive the Reader. When it is set, `dataBytes`
// equals `count` times the element size, which lets the functions that read constants copy without
// another check.
struct Tensor {
    int8_t type = kFloat32;
    std::vector<long long> dims;
    long long count = 0;
    const uint8_t* data = nullptr; // constant data, else nullptr
    size_t dataBytes = 0;
};

// Builds one network and is then spent, as Read moves the result out. A tensor becomes an
// activation or a constant, not both: NewActivation refuses one that has data or a constant index,
// and Dequantize one that was written. The two index tables map the file's tensor numbers to
// positions in `mNet`, which count only tensors in use. The model and the name are held by
// reference and must outlive the Reader.
class Reader {
public:
    Reader(const ModelTable& model, const std::string& name) : mModel(model), mName(name) { }
    SegmentationNetwork Read();

private:
    // Tensors and their roles.
    const Tensor& TensorAt(int32_t index) const;
    int Activation(int32_t index);    // an activation already written (or the input)
    int NewActivation(int32_t index); // an operator's output
    int FloatConstant(int32_t index); // weights or bias: float32 data or a DEQUANTIZE output
    std::vector<int32_t> IntConstant(int32_t index, long long expectedCount);
    void CountValues(long long values);

    // Operators.
    void ReadOperator(const OperatorTable& op);
    void Dequantize(const IntVector& inputs, int32_t output);
    void Convolution(const OperatorTable& op, const IntVector& inputs, int32_t output, bool depthwise);
    void TransposeConvolution(const OperatorTable& op, const IntVector& inputs, int32_t output);
    void Elementwise(LayerKind kind, const IntVector& inputs, int32_t output);
    void Binary(const OperatorTable& op, LayerKind kind, const IntVector& inputs, int32_t output);
    void AveragePool(const OperatorTable& op, const IntVector& inputs, int32_t output);
    void Mean(const OperatorTable& op, const IntVector& inputs, int32_t output);
    void ResizeBilinear(const OperatorTable& op, const IntVector& inputs, int32_t output);
    void AddGlobalPool(int input, int output);
    const OptionsTable* Options(const OperatorTable& op, uint8_t type, bool required) const;
    Layer& Add(LayerKind kind, int input, int output);

    const ModelTable& mModel;
    const std::string& mName;
    std::vector<Tensor> mTensors;
    std::vector<int> mActivationOf; // tensor -> activation index, -1 while none
    std::vector<int> mConstantOf;   // tensor -> constant index, -1 while none
    std::vector<bool> mWritten;     // activation tensors written so far (and the input)
    long long mValues = 0;
    SegmentationNetwork mNet;
};

const Tensor& Reader::TensorAt(int32_t index) const
{
    // Tested for a negative value before the cast, which would turn -1 into a huge index. Callers
    // then index mActivationOf, mConstantOf and mWritten, which have the same length, without a
    // check of their own.
    if (index < 0 || static_cast<size_t>(index) >= mTensors.size())
        Fail("tensor index ", index, " out of range (", mTensors.size(), " tensors)");
    return mTensors[static_cast<size_t>(index)];
}

// The cap on one tensor does not bound a file with many of them, so the total over activations and
// constants is capped as well. It is tested after each addition, and one addition is itself
// capped, so the sum cannot overflow.
void Reader::CountValues(long long values)
{
    mValues += values;
    if (mValues > kMaxNetworkValues) Fail("more than ", kMaxNetworkValues, " values in the network's tensors");
}

int Reader::Activation(int32_t index)
{
    TensorAt(index); // bounds
    // A constant fails here too, since it has no activation index: an ADD with a constant operand
    // is refused, for example.
    if (mActivationOf[static_cast<size_t>(index)] < 0 || !mWritten[static_cast<size_t>(index)])
        Fail("tensor ", index, " is read before any operator writes it");
    return mActivationOf[static_cast<size_t>(index)];
}

// Gives the tensor the next activation index and marks it written, which is what Activation tests
// for later operators. Only a float32 tensor of rank 4 with batch 1 passes; the batch dimension is
// dropped, so [1,144,256,16] becomes 144 x 256 x 16.
int Reader::NewActivation(int32_t index)
{
    const Tensor& t = TensorAt(index);
    const size_t i = static_cast<size_t>(index);
    if (mWritten[i]) Fail("tensor ", index, " is written twice");
    if (mConstantOf[i] >= 0 || t.data) Fail("tensor ", index, " is a constant and an operator's output");
    if (t.type != kFloat32) Fail("activation tensor ", index, " is not float32 (type ", int(t.type), ")");
    if (t.dims.size() != 4 || t.dims[0] != 1)
        Fail("activation tensor ", index, " has shape ", ShapeText(t.dims), ", not [1, height, width, channels]");
    CountValues(t.count);
    mActivationOf[i] = static_cast<int>(mNet.activations.size());
    mWritten[i] = true;
    mNet.activations.push_back({static_cast<int>(t.dims[1]), static_cast<int>(t.dims[2]), static_cast<int>(t.dims[3])});
    return mActivationOf[i];
}

// Finds the constant in one of two ways: already registered, by Dequantize or by an earlier reader
// of the same tensor, or stored in the file as float32, in which case it is copied and registered
// now. Layers sharing a weight tensor thus share one entry. A DEQUANTIZE has to stand before the
// operator that reads its output; otherwise the tensor has neither and fails.
int Reader::FloatConstant(int32_t index)
{
    const Tensor& t = TensorAt(index);
    const size_t i = static_cast<size_t>(index);
    if (mConstantOf[i] >= 0) return mConstantOf[i];
    if (!t.data) Fail("tensor ", index, " should be constant weights but holds no data");
    if (t.type != kFloat32)
        Fail("constant tensor ", index, " is of type ", int(t.type), ", not float32 or a dequantised float16");
    ConstantTensor constant;
    for (long long d : t.dims) constant.shape.push_back(static_cast<int>(d));
    constant.values.resize(static_cast<size_t>(t.count));
    std::memcpy(constant.values.data(), t.data, t.dataBytes);
    for (float value : constant.values) {
        if (!std::isfinite(value)) Fail("constant tensor ", index, " holds a value that is not finite");
    }
    CountValues(t.count);
    mConstantOf[i] = static_cast<int>(mNet.constants.size());
    mNet.constants.push_back(std::move(constant));
    return mConstantOf[i];
}

// For small parameter vectors: the axes of a mean, the size of a resize. They stay out of the
// network's constants and are not counted. The type and count tests make the copy below exactly 4
// * expectedCount bytes.
std::vector<int32_t> Reader::IntConstant(int32_t index, long long expectedCount)
{
    const Tensor& t = TensorAt(index);
    if (!t.data || t.type != kInt32 || t.count != expectedCount || t.dims.size() != 1)
        Fail("tensor ", index, " should be a constant int32 vector of ", expectedCount, " values");
    std::vector<int32_t> values(static_cast<size_t>(expectedCount));
    std::memcpy(values.data(), t.data, t.dataBytes);
    return values;
}

// [SECTION] Operators, one function each
const OptionsTable* Reader::Options(const OperatorTable& op, uint8_t type, bool required) const
{
    // The type is compared before any field is read because only the fields of the named type were
    // verified. With `required` the result is not null; without it, null means the operator
    // carried no options, which Binary takes as no fused activation.
    const OptionsTable* options = op.Options();
    if (options && op.OptionsType() != type)
        Fail("options of type ", int(op.OptionsType()), " where type ", int(type), " belongs");
    if (!options && required) Fail("no options");
    return options;
}

// The reference is good until the next Add, which may move the layers, so callers fill in the rest
// at once. What they leave alone keeps the defaults of Layer: -1 for no tensor, 1 for kernel and
// stride, 0 for padding.
Layer& Reader::Add(LayerKind kind, int input, int output)
{
    Layer layer;
    layer.kind = kind;
    layer.input = input;
    layer.output = output;
    mNet.layers.push_back(layer);
    return mNet.layers.back();
}

void ExpectCount(const IntVector* v, flatbuffers::uoffset_t count, const char* what)
{
    if (Size(v) != count) Fail("has ", Size(v), " ", what, ", not ", count);
}

// 0 stands for none. Any other value would change the result, and Layer has no field for it, so an
// activation must be an operator of its own in the model.
void ExpectNoActivation(int8_t activation)
{
    if (activation != 0) Fail("fused activation ", int(activation), " is not supported");
}

// SAME and VALID output sizes and the zero padding before the first row or column.
struct Window {
    long long out = 0;
    long long padBefore = 0;
};

// Works on one axis, so Convolution calls it twice. SAME with 256 pixels, kernel 3 and stride 2
// gives (256 + 1) / 2 = 128 outputs; they need 127 * 2 + 3 - 256 = 1 pixel of padding, and 1 / 2 =
// 0 of it comes before. VALID with 9 pixels, kernel 3 and stride 2 gives (9 - 3) / 2 + 1 = 4 and
// no padding.
Window SlidingWindow(long long in, long long kernel, long long stride, int8_t padding)
{
    if (stride < 1) Fail("stride ", stride, " is not positive");
    Window w;
    if (padding == 0) { // SAME: as TensorFlow Lite computes it, the odd pixel after
        w.out = (in + stride - 1) / stride;
        // Clamped because a stride larger than the kernel can make the total negative: kernel 1
        // and stride 2 on 256 pixels give 254 + 1 - 256 = -1.
        const long long total = std::max(0LL, (w.out - 1) * stride + kernel - in);
        w.padBefore = total / 2;
    } else if (padding == 1) { // VALID
        // Without this test, 2 pixels under a kernel of 3 with stride 2 would count as one output,
        // since -1 / 2 truncates to 0.
        if (in < kernel) Fail("kernel ", kernel, " is larger than its input ", in, " without padding");
        w.out = (in - kernel) / stride + 1;
    } else {
        Fail("padding ", int(padding), " is neither SAME nor VALID");
    }
    return w;
}

// Adds no layer: the float16 data is widened here once and filed under the output tensor, where
// FloatConstant finds it. Read has already matched the data's length to the shape, so there are
// two bytes for each of the `count` values.
void Reader::Dequantize(const IntVector& inputs, int32_t output)
{
    const Tensor& in = TensorAt(inputs.Get(0));
    const Tensor& out = TensorAt(output);
    const size_t o = static_cast<size_t>(output);
    if (!in.data || in.type != kFloat16) Fail("input is not constant float16 data");
    if (out.type != kFloat32 || out.data || out.dims != in.dims)
        Fail("output ", ShapeText(out.dims), " is not a float32 tensor of the input's shape ", ShapeText(in.dims));
    if (mConstantOf[o] >= 0 || mWritten[o]) Fail("output tensor ", output, " is written twice");
    ConstantTensor constant;
    for (long long d : in.dims) constant.shape.push_back(static_cast<int>(d));
    constant.values.resize(static_cast<size_t>(in.count));
    for (size_t i = 0; i < constant.values.size(); ++i) {
        uint16_t half;
        std::memcpy(&half, in.data + 2 * i, 2);
        if (!HalfToFloat(half, constant.values[i])) Fail("float16 weight ", i, " is infinite or not a number");
    }
    CountValues(in.count);
    mConstantOf[o] = static_cast<int>(mNet.constants.size());
    mNet.constants.push_back(std::move(constant));
}

// Handles both kinds of convolution, which differ in the weights' layout and in the numbering of
// the options. The file declares the shapes of input, output, weights and bias separately, so they
// are checked against each other before the layer is added.
void Reader::Convolution(const OperatorTable& op, const IntVector& inputs, int32_t output, bool depthwise)
{
    ExpectCount(&inputs, 3, "inputs");
    // The inputs are looked up before the output is registered. In the other order an operator
    // reading its own output would find it marked as written and pass. The other operator
    // functions keep the same order.
    const int x = Activation(inputs.Get(0));
    const int weights = FloatConstant(inputs.Get(1));
    const int bias = FloatConstant(inputs.Get(2));
    const int y = NewActivation(output);
    // Copies for the activations, references for the constants, both taken after the last call
    // that adds to those lists: an earlier reference could dangle when a vector grows.
    const TensorShape in = mNet.activations[static_cast<size_t>(x)];
    const TensorShape out = mNet.activations[static_cast<size_t>(y)];
    const std::vector<int>& w = mNet.constants[static_cast<size_t>(weights)].shape;
    const std::vector<int>& b = mNet.constants[static_cast<size_t>(bias)].shape;
    const auto* options = Options(op, depthwise ? kDepthwiseConv2DOptions : kConv2DOptions, true);
    const int8_t padding = options->Scalar<int8_t>(0, 0);
    // The options give width before height, while the weights' shape has height first.
    const long long strideW = options->Scalar<int32_t>(1, 0);
    const long long strideH = options->Scalar<int32_t>(2, 0);
    // The depthwise table has the depth multiplier as field 3, which moves its activation and
    // dilations up by one.
    ExpectNoActivation(options->Scalar<int8_t>(depthwise ? 4 : 3, 0));
    if (options->Scalar<int32_t>(depthwise ? 5 : 4, 1) != 1 || options->Scalar<int32_t>(depthwise ? 6 : 5, 1) != 1)
        Fail("dilation is not supported");
    if (w.size() != 4) Fail("weights are not of rank 4");
    if (depthwise) {
        if (options->Scalar<int32_t>(3, 0) != 1) Fail("depth multiplier ", options->Scalar<int32_t>(3, 0), " is not 1");
        if (w[0] != 1 || w[3] != in.channels || out.channels != in.channels)
            Fail("weights [", w[0], ",", w[1], ",", w[2], ",", w[3], "] do not fit ", in.channels, " channels in, ",
                 out.channels, " out");
    } else if (w[0] != out.channels || w[3] != in.channels) {
        Fail("weights [", w[0], ",", w[1], ",", w[2], ",", w[3], "] do not fit ", in.channels, " channels in, ",
             out.channels, " out");
    }
    if (b.size() != 1 || b[0] != out.channels) Fail("bias does not have ", out.channels, " values");
    const Window rows = SlidingWindow(in.height, w[1], strideH, padding);
    const Window columns = SlidingWindow(in.width, w[2], strideW, padding);
    // For a 144 x 256 input with SAME padding and stride 2, the file must declare an output of 72
    // x 128.
    if (rows.out != out.height || columns.out != out.width)
        Fail("output is ", out.height, " x ", out.width, ", the operator makes ", rows.out, " x ", columns.out);
    Layer& layer = Add(depthwise ? LayerKind::DepthwiseConv2D : LayerKind::Conv2D, x, y);
    layer.weights = weights;
    layer.bias = bias;
    layer.kernelHeight = w[1];
    layer.kernelWidth = w[2];
    layer.strideHeight = static_cast<int>(strideH);
    layer.strideWidth = static_cast<int>(strideW);
    layer.padTop = static_cast<int>(rows.padBefore);
    layer.padLeft = static_cast<int>(columns.padBefore);
}

// MediaPipe's custom operator: its options are 12 raw bytes, int32 padding (1 SAME,
// 2 VALID), stride w, stride h. Supported where the kernel is the stride (no overlap and
// no gap), where SAME and VALID agree: out = in * stride, no padding.
void Reader::TransposeConvolution(const OperatorTable& op, const IntVector& inputs, int32_t output)
{
    ExpectCount(&inputs, 3, "inputs");
    const ByteVector* raw = op.CustomOptions();
    if (Size(raw) != 12) Fail("custom options are ", Size(raw), " bytes, not 12");
    int32_t fields[3];
    std::memcpy(fields, raw->data(), sizeof(fields));
    const int32_t padding = fields[0], strideW = fields[1], strideH = fields[2];
    // These numbers are one higher than in the built-in operators, where SlidingWindow takes 0 for
    // SAME and 1 for VALID.
    if (padding != 1 && padding != 2) Fail("padding ", padding, " is neither SAME (1) nor VALID (2)");
    const int x = Activation(inputs.Get(0));
    const int weights = FloatConstant(inputs.Get(1));
    const int bias = FloatConstant(inputs.Get(2));
    const int y = NewActivation(output);
    const TensorShape in = mNet.activations[static_cast<size_t>(x)];
    const TensorShape out = mNet.activations[static_cast<size_t>(y)];
    const std::vector<int>& w = mNet.constants[static_cast<size_t>(weights)].shape;
    const std::vector<int>& b = mNet.constants[static_cast<size_t>(bias)].shape;
    if (w.size() != 4 || w[0] != out.channels || w[3] != in.channels)
        Fail("weights do not fit ", in.channels, " channels in, ", out.channels, " out");
    if (b.size() != 1 || b[0] != out.channels) Fail("bias does not have ", out.channels, " values");
    // This also rules out a stride of 0 or less, as a weight dimension is at least 1. With kernel
    // and stride 2, output row 5 gets its value from input row 2 through kernel row 1 alone.
    if (w[1] != strideH || w[2] != strideW)
        Fail("kernel ", w[1], " x ", w[2], " differs from the stride ", strideH, " x ", strideW);
    if (static_cast<long long>(in.height) * strideH != out.height ||
        static_cast<long long>(in.width) * strideW != out.width)
        Fail("output is ", out.height, " x ", out.width, ", the operator makes ",
             static_cast<long long>(in.height) * strideH, " x ", static_cast<long long>(in.width) * strideW);
    Layer& layer = Add(LayerKind::TransposeConvBias, x, y);
    layer.weights = weights;
    layer.bias = bias;
    layer.kernelHeight = w[1];
    layer.kernelWidth = w[2];
    layer.strideHeight = strideH;
    layer.strideWidth = strideW;
}

void Reader::Elementwise(LayerKind kind, const IntVector& inputs, int32_t output)
{
    ExpectCount(&inputs, 1, "inputs");
    const int x = Activation(inputs.Get(0));
    const int y = NewActivation(output);
    const TensorShape in = mNet.activations[static_cast<size_t>(x)];
    const TensorShape out = mNet.activations[static_cast<size_t>(y)];
    if (in.height != out.height || in.width != out.width || in.channels != out.channels)
        Fail("output shape differs from the input's");
    Add(kind, x, y);
}

bool SameShape(const TensorShape& a, const TensorShape& b)
{
    return a.height == b.height && a.width == b.width && a.channels == b.channels;
}

void Reader::Binary(const OperatorTable& op, LayerKind kind, const IntVector& inputs, int32_t output)
{
    ExpectCount(&inputs, 2, "inputs");
    int a = Activation(inputs.Get(0));
    int b = Activation(inputs.Get(1));
    const int y = NewActivation(output);
    if (const auto* options = Options(op, kind == LayerKind::Add ? kAddOptions : kMulOptions, false))
        ExpectNoActivation(options->Scalar<int8_t>(0, 0));
    TensorShape sa = mNet.activations[static_cast<size_t>(a)];
    TensorShape sb = mNet.activations[static_cast<size_t>(b)];
    const TensorShape out = mNet.activations[static_cast<size_t>(y)];
    // Puts the picture first and the [1, 1, C] factor second, whichever way the file has them:
    // [1,1,16] times [36,64,16] becomes input 36 x 64 x 16 and input2 1 x 1 x 16, with the same
    // product. ADD is not swapped because it accepts equal shapes only.
    if (kind == LayerKind::Mul && sa.height == 1 && sa.width == 1 && !SameShape(sa, sb)) {
        std::swap(a, b); // the per-channel factor second
        std::swap(sa, sb);
    }
    const bool perChannel = kind == LayerKind::Mul && sb.height == 1 && sb.width == 1 && sb.channels == sa.channels;
    if (!SameShape(sa, sb) && !perChannel) Fail("input shapes do not fit each other");
    if (!SameShape(sa, out)) Fail("output shape differs from the input's");
    Add(kind, a, y).input2 = b;
}

// Global average pooling only: VALID, the filter the whole picture.
void Reader::AveragePool(const OperatorTable& op, const IntVector& inputs, int32_t output)
{
    ExpectCount(&inputs, 1, "inputs");
    const int x = Activation(inputs.Get(0));
    const int y = NewActivation(output);
    const auto* options = Options(op, kPool2DOptions, true);
    const TensorShape in = mNet.activations[static_cast<size_t>(x)];
    ExpectNoActivation(options->Scalar<int8_t>(5, 0));
    // The padding has to be VALID: SAME with stride 1 would give one output per input pixel. Field
    // 3 is the filter's width, field 4 its height. A window as large as the picture fits once, so
    // the strides do not affect the result and only have to be positive.
    if (options->Scalar<int8_t>(0, 0) != 1 || options->Scalar<int32_t>(3, 0) != in.width ||
        options->Scalar<int32_t>(4, 0) != in.height || options->Scalar<int32_t>(1, 0) < 1 ||
        options->Scalar<int32_t>(2, 0) < 1)
        Fail("only global pooling is supported (VALID, the filter the whole ", in.height, " x ", in.width, " input)");
    AddGlobalPool(x, y);
}

// The same global mean written as MEAN over axes 1 and 2, keeping the dimensions.
void Reader::Mean(const OperatorTable& op, const IntVector& inputs, int32_t output)
{
    ExpectCount(&inputs, 2, "inputs");
    const int x = Activation(inputs.Get(0));
    std::vector<int32_t> axes = IntConstant(inputs.Get(1), 2);
    // Order does not matter to a mean, so [2,1] passes as well as [1,2]; a repeated axis such as
    // [1,1] does not.
    std::sort(axes.begin(), axes.end());
    if (axes[0] != 1 || axes[1] != 2) Fail("only the mean over axes 1 and 2 is supported");
    const int y = NewActivation(output);
    const auto* options = Options(op, kReducerOptions, true);
    if (options->Scalar<uint8_t>(0, 0) == 0) Fail("keep_dims is false");
    AddGlobalPool(x, y);
}

// The mean over the whole picture, [1, H, W, C] to [1, 1, 1, C].
void Reader::AddGlobalPool(int x, int y)
{
    const TensorShape in = mNet.activations[static_cast<size_t>(x)];
    const TensorShape out = mNet.activations[static_cast<size_t>(y)];
    if (out.height != 1 || out.width != 1 || out.channels != in.channels)
        Fail("output is not [1, 1, 1, ", in.channels, "]");
    Layer& layer = Add(LayerKind::GlobalAveragePool, x, y);
    layer.kernelHeight = in.height;
    layer.kernelWidth = in.width;
}

void Reader::ResizeBilinear(const OperatorTable& op, const IntVector& inputs, int32_t output)
{
    ExpectCount(&inputs, 2, "inputs");
    const int x = Activation(inputs.Get(0));
    const std::vector<int32_t> size = IntConstant(inputs.Get(1), 2);
    const int y = NewActivation(output);
    const auto* options = Options(op, kResizeBilinearOptions, true);
    // Absent fields read as 0, so a resize that does not ask for half-pixel centres is refused.
    // Layer has no field for another sampling grid.
    if (options->Scalar<uint8_t>(2, 0) != 0 || options->Scalar<uint8_t>(3, 0) != 1)
        Fail("only half-pixel centres without corner alignment are supported");
    const TensorShape in = mNet.activations[static_cast<size_t>(x)];
    const TensorShape out = mNet.activations[static_cast<size_t>(y)];
    if (size[0] != out.height || size[1] != out.width || out.channels != in.channels)
        Fail("output ", out.height, " x ", out.width, " x ", out.channels, " is not the size ", size[0], " x ", size[1],
             " with the input's ", in.channels, " channels");
    Add(LayerKind::ResizeBilinear, x, y);
}

// Dispatches on the operator's code. What the operators share is checked first: one output and at
// least one input, so `inputs` is not null where it is dereferenced. The functions called check
// their own number of inputs, apart from Dequantize, for which it is done here. Failures carry
// only the reason; Read adds which operator it was.
void Reader::ReadOperator(const OperatorTable& op)
{
    const auto* codes = mModel.OperatorCodes();
    if (op.OpcodeIndex() >= Size(codes))
        Fail("operator code index ", op.OpcodeIndex(), " out of range (", Size(codes), " codes)");
    const OperatorCodeTable& opcode = *codes->Get(op.OpcodeIndex());
    const int32_t code = opcode.Code();
    const IntVector* inputs = op.Inputs();
    const IntVector* outputs = op.Outputs();
    ExpectCount(outputs, 1, "outputs");
    if (Size(inputs) == 0) Fail("has no inputs");
    const int32_t output = outputs->Get(0);
    switch (code) {
    case kDequantize:
        ExpectCount(inputs, 1, "inputs");
        Dequantize(*inputs, output);
        break;
    case kConv2D:
        Convolution(op, *inputs, output, false);
        break;
    case kDepthwiseConv2D:
        Convolution(op, *inputs, output, true);
        break;
    case kRelu:
        Elementwise(LayerKind::Relu, *inputs, output);
        break;
    case kHardSwish:
        Elementwise(LayerKind::HardSwish, *inputs, output);
        break;
    case kLogistic:
        Elementwise(LayerKind::Logistic, *inputs, output);
        break;
    case kAdd:
        Binary(op, LayerKind::Add, *inputs, output);
        break;
    case kMul:
        Binary(op, LayerKind::Mul, *inputs, output);
        break;
    case kAveragePool2D:
        AveragePool(op, *inputs, output);
        break;
    case kMean:
        Mean(op, *inputs, output);
        break;
    case kResizeBilinear:
        ResizeBilinear(op, *inputs, output);
        break;
    case kCustom: {
        const flatbuffers::String* custom = opcode.CustomCode();
        const std::string customName = custom ? std::string(custom->c_str(), custom->size()) : std::string();
        if (customName != kTransposeConvName) Fail("custom operator \"", customName, "\" is not supported");
        TransposeConvolution(op, *inputs, output);
        break;
    }
    default:
        Fail("not supported");
    }
}

// [SECTION] The graph: execution order, inputs and outputs
SegmentationNetwork Reader::Read()
{
    if (mModel.Version() != 3) Fail("schema version ", mModel.Version(), ", not 3");
    const auto* subgraphs = mModel.SubGraphs();
    if (Size(subgraphs) != 1) Fail(Size(subgraphs), " subgraphs, not 1");
    const SubGraphTable& graph = *subgraphs->Get(0);
    const auto* buffers = mModel.Buffers();
    const auto* tensors = graph.Tensors();

    // Every tensor's shape, checked and capped; its data, if any, of the size the shape
    // and type give.
    mTensors.resize(Size(tensors));
    for (flatbuffers::uoffset_t i = 0; i < Size(tensors); ++i) {
        const TensorTable& table = *tensors->Get(i);
        Tensor& t = mTensors[i];
        t.type = table.Type();
        const IntVector* shape = table.Shape();
        if (Size(shape) == 0 || Size(shape) > 4) Fail("tensor ", i, " has rank ", Size(shape), " (1 to 4 supported)");
        t.count = 1;
        for (int32_t d : *shape) {
            if (d < 1) Fail("tensor ", i, " has a dimension of ", d);
            t.count *= d; // at most 2^24 times 2^31: no overflow
            if (t.count > kMaxTensorValues) Fail("tensor ", i, " has more than ", kMaxTensorValues, " values");
            t.dims.push_back(d);
        }
        // Buffer 0 counts as no data whatever it holds, and it is also what an absent field gives.
        // Even so it has to exist, as the index is tested before the buffer is looked up.
        const uint32_t buffer = table.Buffer();
        if (buffer >= Size(buffers)) Fail("tensor ", i, " names buffer ", buffer, " of ", Size(buffers));
        const BufferTable& b = *buffers->Get(buffer);
        if (b.External()) Fail("buffer ", buffer, " lies outside the FlatBuffer");
        const ByteVector* data = b.Data();
        if (buffer != 0 && Size(data) != 0) {
            // The type matters here only for tensors with data, so an unused tensor of another
            // type does not fail the model, and an activation's type is left to NewActivation. A
            // float16 tensor [1,3,3,16] needs 144 * 2 = 288 bytes.
            const long long elementBytes = t.type == kFloat16 ? 2 : (t.type == kFloat32 || t.type == kInt32) ? 4 : 0;
            if (elementBytes == 0) Fail("tensor ", i, " is of unsupported type ", int(t.type));
            if (static_cast<long long>(Size(data)) != t.count * elementBytes)
                Fail("tensor ", i, " ", ShapeText(t.dims), " holds ", Size(data), " bytes, not ",
                     t.count * elementBytes);
            t.data = data->data();
            t.dataBytes = Size(data);
        }
    }
    mActivationOf.assign(mTensors.size(), -1);
    mConstantOf.assign(mTensors.size(), -1);
    mWritten.assign(mTensors.size(), false);

    const IntVector* inputs = graph.Inputs();
    const IntVector* outputs = graph.Outputs();
    if (Size(inputs) != 1 || Size(outputs) != 1)
        Fail(Size(inputs), " inputs and ", Size(outputs), " outputs, not one of each");
    mNet.input = NewActivation(inputs->Get(0));
    if (mNet.activations[static_cast<size_t>(mNet.input)].channels != 3) Fail("the input does not have 3 channels");

    const auto* operators = graph.Operators();
    // The file's order is taken as the execution order and not sorted: an operator that reads a
    // tensor written further on fails in Activation.
    for (flatbuffers::uoffset_t i = 0; i < Size(operators); ++i) {
        const OperatorTable& op = *operators->Get(i);
        try {
            ReadOperator(op);
        } catch (const ReadError& e) {
            const auto* codes = mModel.OperatorCodes();
            // The index is tested again because it may be the very thing that failed, and then
            // there is no code to name. Otherwise the message becomes, for example, "operator 12
            // (CONV_2D): no options".
            if (op.OpcodeIndex() >= Size(codes)) Fail("operator ", i, ": ", e.reason);
            Fail("operator ", i, " (", CodeName(codes->Get(op.OpcodeIndex())->Code()), "): ", e.reason);
        }
    }
    if (mNet.layers.empty()) Fail("no layers");
    mNet.output = Activation(outputs->Get(0));
    if (mNet.activations[static_cast<size_t>(mNet.output)].channels != 1) Fail("the output does not have 1 channel");
    mNet.name = mName;
    // A plain return does not move a member, so without std::move all the weights would be copied.
    return std::move(mNet);
}

} // namespace

// Turns every failure into a message: the inner try handles ReadError, the outer one the rest,
// including a failure to allocate while that message is built. The network owns copies of its
// values, so the caller may free `bytes` once this returns.
TfliteReadResult ReadTfliteModel(const unsigned char* bytes, std::size_t size, const std::string& name) noexcept
{
    TfliteReadResult result;
    try {
        try {
            // The identifier sits in bytes 4 to 7, after the root offset, so 8 bytes must be there
            // before it is looked at.
            if (!bytes || size < 8) Fail("too short to be a model (", size, " bytes)");
            if (size > kMaxTfliteFileBytes) Fail("larger than ", kMaxTfliteFileBytes, " bytes");
            if (!flatbuffers::BufferHasIdentifier(bytes, "TFL3"))
                Fail("not a TensorFlow Lite model (no TFL3 identifier)");
            // The FlatBuffer's scalars are read in place: an aligned copy where the bytes are not.
            std::unique_ptr<uint64_t[]> copy;
            const uint8_t* buffer = bytes;
            if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint64_t) != 0) {
                // Rounded up to whole words: 13 bytes take (13 + 7) / 8 = 2 of them. `copy` is
                // declared outside the branch because the verifier, the tables and the Reader's
                // tensors point into it until Read returns.
                copy.reset(new uint64_t[(size + 7) / 8]);
                std::memcpy(copy.get(), bytes, size);
                buffer = reinterpret_cast<const uint8_t*>(copy.get());
            }
            flatbuffers::Verifier verifier(buffer, size);
            // The code after this follows offsets without bounds checks, so the verification must
            // stay ahead of GetRoot and run on the same aligned buffer that is then read.
            if (!verifier.VerifyBuffer<ModelTable>("TFL3")) Fail("damaged: the FlatBuffer does not verify");
            const auto* model = flatbuffers::GetRoot<ModelTable>(buffer);
            result.network = Reader(*model, name).Read();
        } catch (const ReadError& e) {
            result.network = SegmentationNetwork{};
            result.error = name + ": " + e.reason;
        }
    } catch (...) {
        // Out of memory, most likely: the message without the name if even that fails.
        result.network = SegmentationNetwork{};
        try {
            result.error = name + ": out of memory";
        } catch (...) {
            result.error = "out of memory"; // short enough for the string's own storage
        }
    }
    return result;
}

TfliteReadResult ReadTfliteModel(const EmbeddedModel& model) noexcept
{
    // The name goes into the messages and the network; a null one is replaced before a std::string
    // is made from it.
    return ReadTfliteModel(model.bytes, model.size, model.name ? model.name : "embedded model");
}

} // namespace fx::segmentation
