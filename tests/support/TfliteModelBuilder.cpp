/*
 * Serialises a model description into the bytes of a TFLite file, addressing table fields by
 * number instead of through generated schema classes. BuildTfliteModel works from the leaves up:
 * operator codes, buffers, tensors and operators, then the graph and the model that hold them.
 * FlatBuffers demands this order, since a parent stores offsets of finished children and no
 * string, vector or other table may be built while a table is open. Operators, tensors and buffers
 * refer to each other by index, so their order in the description matters. TinyTfliteModel
 * supplies a small ready-made description, whose constants pass through the byte helpers.
 */
#include "TfliteModelBuilder.h"

#include <cstring>
#include <flatbuffers/flatbuffers.h>

namespace testsupport {
namespace {

// A FlatBuffers vtable starts with two 16-bit sizes, followed by one 16-bit entry per field, so
// field 3 is at 4 + 2 * 3 = 10.
flatbuffers::voffset_t Slot(int field) { return static_cast<flatbuffers::voffset_t>(4 + 2 * field); }

// Copies the values as they lie in memory, so T must be trivially copyable and the bytes have the
// host's order.
template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace

std::vector<uint8_t> Float32Bytes(const std::vector<float>& values) { return Bytes(values); }
std::vector<uint8_t> Float16Bytes(const std::vector<uint16_t>& halves) { return Bytes(halves); }
std::vector<uint8_t> Int32Bytes(const std::vector<int32_t>& values) { return Bytes(values); }

std::vector<uint8_t> BuildTfliteModel(const TfliteModelDescription& description)
{
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);

    // Operator codes: one per operator, in operator order.
    std::vector<flatbuffers::Offset<flatbuffers::Table>> codes;
    for (const TfliteOperatorDescription& op : description.operators) {
        // Code 32 is TFLite's custom operator, which is identified by name. The string is made
        // here because it cannot be created once the table is started.
        const auto custom = op.code == 32 ? b.CreateString(op.customCode) : flatbuffers::Offset<flatbuffers::String>();
        const auto start = b.StartTable();
        // This field is a signed byte, so codes from 127 up store 127 here and the full number
        // goes into field 3: 117 is stored as 117 in both, 150 as 127 and 150.
        b.AddElement<int8_t>(Slot(0), static_cast<int8_t>(op.code < 127 ? op.code : 127));
        if (!custom.IsNull()) b.AddOffset(Slot(1), custom);
        b.AddElement<int32_t>(Slot(2), 1);
        b.AddElement<int32_t>(Slot(3), op.code);
        codes.push_back(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
    }

    // Buffers: 0 empty, then one per tensor with data.
    std::vector<flatbuffers::Offset<flatbuffers::Table>> buffers;
    // Buffer index of each tensor. Both paths of the loop below push exactly one entry, which
    // keeps it in step with the tensor list.
    std::vector<uint32_t> bufferOf;
    {
        // Tensors without data point at index 0, so this empty table has to be added before the
        // others.
        const auto start = b.StartTable();
        buffers.push_back(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
    }
    for (const TfliteTensorDescription& t : description.tensors) {
        // A tensor without bytes but with a non-zero offset still gets a buffer of its own, with
        // size 0.
        if (t.data.empty() && t.bufferOffset == 0) {
            bufferOf.push_back(0);
            continue;
        }
        // Applies to the vector created next, so nothing may come between the two calls. It puts
        // the first data byte, not the length before it, on a 16-byte boundary.
        b.ForceVectorAlignment(t.data.size(), 1, 16);
        const auto data = b.CreateVector(t.data);
        const auto start = b.StartTable();
        b.AddOffset(Slot(0), data);
        // The offset is written as given, next to the inline data. When it is 0, fields 1 and 2
        // are both left out.
        if (t.bufferOffset) {
            b.AddElement<uint64_t>(Slot(1), t.bufferOffset);
            b.AddElement<uint64_t>(Slot(2), t.data.size());
        }
        // Taken before the push, so it is the index the new table is about to get. In the tiny
        // model, tensors 0 to 3 get buffers 0, 1, 0 and 2.
        bufferOf.push_back(static_cast<uint32_t>(buffers.size()));
        buffers.push_back(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
    }

    std::vector<flatbuffers::Offset<flatbuffers::Table>> tensors;
    for (size_t i = 0; i < description.tensors.size(); ++i) {
        const TfliteTensorDescription& t = description.tensors[i];
        const auto shape = b.CreateVector(t.shape);
        const auto name = b.CreateString("t" + std::to_string(i));
        const auto start = b.StartTable();
        b.AddOffset(Slot(0), shape);
        b.AddElement<int8_t>(Slot(1), t.type);
        b.AddElement<uint32_t>(Slot(2), bufferOf[i]);
        b.AddOffset(Slot(3), name);
        tensors.push_back(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
    }

    std::vector<flatbuffers::Offset<flatbuffers::Table>> operators;
    for (size_t i = 0; i < description.operators.size(); ++i) {
        const TfliteOperatorDescription& op = description.operators[i];
        flatbuffers::Offset<flatbuffers::Table> options;
        // Type 0 means no options: the table is not built, and fields 3 and 4 of the operator are
        // left out together, as a union's type and value belong together.
        if (op.optionsType != 0) {
            const auto start = b.StartTable();
            for (const TfliteOptionField& f : op.options) {
                // The width must match the schema's type for the field, because a reader loads
                // that many bytes. Any value of bytes other than 1 writes 32 bits.
                if (f.bytes == 1)
                    b.AddElement<int8_t>(Slot(f.field), static_cast<int8_t>(f.value));
                else
                    b.AddElement<int32_t>(Slot(f.field), f.value);
            }
            options = flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start));
        }
        const auto inputs = b.CreateVector(op.inputs);
        const auto outputs = b.CreateVector(op.outputs);
        // A null offset leaves field 5 out altogether, which is not the same as storing an empty
        // vector.
        const auto custom = op.customOptions.empty() ? flatbuffers::Offset<flatbuffers::Vector<uint8_t>>()
                                                     : b.CreateVector(op.customOptions);
        const auto start = b.StartTable();
        // Codes were written one per operator, so operator i uses code i. A non-zero
        // opcodeIndexOffset moves the index to another entry or past the end of the list.
        b.AddElement<uint32_t>(Slot(0), static_cast<uint32_t>(i) + op.opcodeIndexOffset);
        b.AddOffset(Slot(1), inputs);
        b.AddOffset(Slot(2), outputs);
        if (op.optionsType != 0) {
            b.AddElement<uint8_t>(Slot(3), op.optionsType);
            b.AddOffset(Slot(4), options);
        }
        if (!custom.IsNull()) b.AddOffset(Slot(5), custom);
        operators.push_back(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
    }

    const auto tensorVector = b.CreateVector(tensors);
    const auto graphInputs = b.CreateVector(description.inputs);
    const auto graphOutputs = b.CreateVector(description.outputs);
    const auto operatorVector = b.CreateVector(operators);
    const auto graphName = b.CreateString("main");
    const auto graphStart = b.StartTable();
    b.AddOffset(Slot(0), tensorVector);
    b.AddOffset(Slot(1), graphInputs);
    b.AddOffset(Slot(2), graphOutputs);
    b.AddOffset(Slot(3), operatorVector);
    b.AddOffset(Slot(4), graphName);
    const flatbuffers::Offset<flatbuffers::Table> graph(b.EndTable(graphStart));

    const auto codeVector = b.CreateVector(codes);
    // Every entry refers to the one graph table, so a count of 2 gives two subgraphs sharing the
    // same content. A negative count becomes 0 instead of wrapping to a huge size.
    const auto graphVector = b.CreateVector(std::vector<flatbuffers::Offset<flatbuffers::Table>>(
        static_cast<size_t>(description.subgraphs > 0 ? description.subgraphs : 0), graph));
    const auto modelDescription = b.CreateString("test model");
    const auto bufferVector = b.CreateVector(buffers);
    const auto modelStart = b.StartTable();
    b.AddElement<uint32_t>(Slot(0), description.version);
    b.AddOffset(Slot(1), codeVector);
    b.AddOffset(Slot(2), graphVector);
    b.AddOffset(Slot(3), modelDescription);
    b.AddOffset(Slot(4), bufferVector);
    // Makes the model the root and stores the four-character file identifier next to the root
    // offset.
    b.Finish(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(modelStart)), "TFL3");
    // The builder frees its memory on return, so the finished bytes are copied out.
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// A chain from a 4 x 4 x 3 input to an 8 x 8 x 1 output. Tensors are named by their position in
// the list, so inserting one shifts the numbers used by the operators, the graph outputs and the
// tensors after it.
TfliteModelDescription TinyTfliteModel()
{
    TfliteModelDescription m;
    // Repeats the steps -3 to 3 times scale, giving weights of both signs: four values at 0.125
    // are -0.375, -0.25, -0.125 and 0.
    auto floats = [](size_t n, float scale) {
        std::vector<float> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = scale * (static_cast<float>(i % 7) - 3.0f);
        return Float32Bytes(v);
    };
    // float16 weights: 0.25 * ((i % 5) - 2), as raw halves (0x3400 is 0.25).
    std::vector<uint16_t> halves(4 * 3 * 3 * 3);
    const uint16_t steps[5] = {0xb800, 0xb400, 0x0000, 0x3400, 0x3800}; // -0.5 -0.25 0 0.25 0.5
    for (size_t i = 0; i < halves.size(); ++i) halves[i] = steps[i % 5];
    // Each entry is shape, element type and data, where type 0 is float32, 1 float16 and 2 int32.
    // The data must fill the shape: 4 * 3 * 3 * 3 = 108 halves for tensor 1.
    m.tensors = {
        {{1, 4, 4, 3}},                          // 0 input
        {{4, 3, 3, 3}, 1, Float16Bytes(halves)}, // 1 conv weights, float16
        {{4, 3, 3, 3}},                          // 2 dequantised
        {{4}, 0, floats(4, 0.125f)},             // 3 conv bias
        {{1, 2, 2, 4}},                          // 4 conv
        {{1, 2, 2, 4}},                          // 5 hard-swish
        {{1, 2, 2, 4}},                          // 6 relu
        {{1, 3, 3, 4}, 0, floats(36, 0.25f)},    // 7 depthwise weights
        {{4}, 0, floats(4, 0.5f)},               // 8 depthwise bias
        {{1, 2, 2, 4}},                          // 9 depthwise
        {{1, 2, 2, 4}},                          // 10 add
        {{1, 1, 1, 4}},                          // 11 average pool
        {{2}, 2, Int32Bytes({1, 2})},            // 12 mean axes
        {{1, 1, 1, 4}},                          // 13 mean
        {{1, 1, 1, 4}},                          // 14 add
        {{1, 1, 1, 4}},                          // 15 logistic
        {{1, 2, 2, 4}},                          // 16 mul
        {{2}, 2, Int32Bytes({4, 4})},            // 17 resize size
        {{1, 4, 4, 4}},                          // 18 resize
        {{1, 2, 2, 4}, 0, floats(16, 0.5f)},     // 19 transposed weights
        {{1}, 0, Float32Bytes({0.25f})},         // 20 transposed bias
        {{1, 8, 8, 1}},                          // 21 transposed
        {{1, 8, 8, 1}},                          // 22 output
    };
    m.inputs = {0};
    m.outputs = {22};
    const std::vector<TfliteOptionField> none = {{0, 1, 0}};
    // Each entry is code, inputs, outputs, options type and options as field, width and value. The
    // order is that of execution: an operator reads only the graph input, constants or outputs of
    // earlier entries. In the convolution, {1, 4, 2} and {2, 4, 2} set both strides to 2, which
    // takes 4 x 4 to 2 x 2.
    m.operators = {
        {6, {1}, {2}},
        {3, {0, 2, 3}, {4}, 1, {{0, 1, 0}, {1, 4, 2}, {2, 4, 2}, {3, 1, 0}}},
        {117, {4}, {5}},
        {19, {5}, {6}},
        {4, {6, 7, 8}, {9}, 2, {{0, 1, 0}, {1, 4, 1}, {2, 4, 1}, {3, 4, 1}, {4, 1, 0}}},
        {0, {9, 6}, {10}, 11, none},
        {1, {10}, {11}, 5, {{0, 1, 1}, {1, 4, 1}, {2, 4, 1}, {3, 4, 2}, {4, 4, 2}, {5, 1, 0}}},
        {40, {10, 12}, {13}, 27, {{0, 1, 1}}},
        {0, {11, 13}, {14}, 11, none},
        {14, {14}, {15}},
        {18, {10, 15}, {16}, 21, none},
        {23, {16, 17}, {18}, 15, {{2, 1, 0}, {3, 1, 1}}},
        {32, {18, 19, 20}, {21}, 0, {}, "Convolution2DTransposeBias", Int32Bytes({1, 2, 2})},
        {14, {21}, {22}},
    };
    return m;
}

} // namespace testsupport
