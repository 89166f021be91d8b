// Writes small TensorFlow Lite models (FlatBuffers, identifier "TFL3") from a plain
// description, for the model reader's tests and the fuzzer's seed inputs. Any field can
// be set to any value, wrong ones included, so that each damage a test needs is one edit
// of the description.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct TfliteTensorDescription {
    TfliteTensorDescription(std::vector<int32_t> shape_, int8_t type_ = 0, std::vector<uint8_t> data_ = {})
        : shape(std::move(shape_)), type(type_), data(std::move(data_))
    { }
    std::vector<int32_t> shape;
    int8_t type = 0;           // FLOAT32 0, FLOAT16 1, INT32 2
    std::vector<uint8_t> data; // empty: an activation (buffer 0)
    uint64_t bufferOffset = 0; // nonzero: data outside the FlatBuffer
};

struct TfliteOptionField {
    int field;     // the field's number in the options table
    int bytes;     // 1 or 4
    int32_t value; // written even where it equals the schema's default
};

struct TfliteOperatorDescription {
    TfliteOperatorDescription(int32_t code_, std::vector<int32_t> inputs_, std::vector<int32_t> outputs_,
                              uint8_t optionsType_ = 0, std::vector<TfliteOptionField> options_ = {},
                              std::string customCode_ = {}, std::vector<uint8_t> customOptions_ = {})
        : code(code_),
          customCode(std::move(customCode_)),
          inputs(std::move(inputs_)),
          outputs(std::move(outputs_)),
          optionsType(optionsType_),
          options(std::move(options_)),
          customOptions(std::move(customOptions_))
    { }
    int32_t code = 0;       // builtin code, 32 for custom
    std::string customCode; // for code 32
    std::vector<int32_t> inputs, outputs;
    uint8_t optionsType = 0; // 0: no options table
    std::vector<TfliteOptionField> options;
    std::vector<uint8_t> customOptions;
    uint32_t opcodeIndexOffset = 0; // added to the operator's code index (out-of-range tests)
};

struct TfliteModelDescription {
    uint32_t version = 3;
    std::vector<TfliteTensorDescription> tensors;
    std::vector<TfliteOperatorDescription> operators;
    std::vector<int32_t> inputs, outputs;
    int subgraphs = 1; // copies of the one subgraph
};

std::vector<uint8_t> BuildTfliteModel(const TfliteModelDescription& description);

// A 14-operator model with every operator the reader supports, each once or twice:
// input [1, 4, 4, 3] -> 3 x 3 stride-2 convolution (float16 weights through DEQUANTIZE)
// -> hard-swish -> relu -> depthwise 3 x 3 -> add -> average pool and mean -> add ->
// logistic -> per-channel mul -> bilinear resize to 4 x 4 -> transposed convolution 2 x 2
// stride 2 -> logistic: output [1, 8, 8, 1]. 13 layers.
TfliteModelDescription TinyTfliteModel();

// Little-endian bytes of float32, float16 (the raw halves given) and int32 values.
std::vector<uint8_t> Float32Bytes(const std::vector<float>& values);
std::vector<uint8_t> Float16Bytes(const std::vector<uint16_t>& halves);
std::vector<uint8_t> Int32Bytes(const std::vector<int32_t>& values);

} // namespace testsupport
