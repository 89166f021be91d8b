/*
 * Runs a planned segmentation network as a series of full-screen draws, each writing one tensor
 * into a float texture. Ensure builds a State: it plans the passes, makes the targets, uploads the
 * weights and turns each pass into a PassRun with its program, texture sources and uniform values
 * settled. Run then draws all passes at once, while RunPart spreads them over several calls and
 * returns the previous output until the last part is done. Draw saves the host's GL state and puts
 * it back, so a run can sit between the host's own draws.
 */
#include "fx/segmentation/GpuNetwork.h"

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/segmentation/NetworkPlan.h"
#include "fx/segmentation/NetworkWeights.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/SegmentationFS.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace fx::segmentation {
namespace {

// The fixed layout of texture units. AddRun uses these numbers both for the sampler uniforms and
// as indices into sourceSlots, from which Draw binds, so the two cannot drift apart. Operands and
// leaves have ranges of their own, the leaves starting where the operands' range ends.
constexpr int kSourceUnit = 0;
constexpr int kWeightUnit = 1;
constexpr int kGateUnit = 2;
constexpr int kFirstOperandUnit = 3;
constexpr int kFirstLeafUnit = kFirstOperandUnit + kMaxPassOperands;
constexpr int kUnits = kFirstLeafUnit + kMaxInlinedReads; // 13 of the 16 GL 4.1 guarantees

// Asked twice for a pass, by PassProgram for the shader text and by AddRun for the texture and
// uniforms, so that what is declared and what is set agree.
bool hasWeights(PassKind kind)
{
    return kind == PassKind::Conv || kind == PassKind::Depthwise || kind == PassKind::TransposeConv ||
        kind == PassKind::Gate;
}

// Passes whose main input goes through source(): resized and gated as the plan says.
bool hasSource(PassKind kind)
{
    return kind == PassKind::Conv || kind == PassKind::Depthwise || kind == PassKind::Resize;
}

// Elementwise leaves the switch for the last return, which gives the function a value on every
// path.
const char* computeSource(PassKind kind)
{
    switch (kind) {
    case PassKind::Input:
        return shaders::kSegmentationInputFS;
    case PassKind::Conv:
        return shaders::kSegmentationConvFS;
    case PassKind::Depthwise:
        return shaders::kSegmentationDepthwiseFS;
    case PassKind::TransposeConv:
        return shaders::kSegmentationTransposeConvFS;
    case PassKind::Resize:
        return shaders::kSegmentationResizeFS;
    case PassKind::BlockSum:
        return shaders::kSegmentationBlockSumFS;
    case PassKind::Mean:
        return shaders::kSegmentationMeanFS;
    case PassKind::Gate:
        return shaders::kSegmentationGateMeansFS;
    case PassKind::Elementwise:
        break;
    }
    return shaders::kSegmentationElementwiseFS;
}

// The pattern with every %s replaced by `value`.
std::string format(const char* pattern, const std::string& value)
{
    std::string text;
    // The inserted value is not scanned again, so a %s inside it would stay. A % at the very end
    // is copied as it is, since c[1] is then the terminating zero.
    for (const char* c = pattern; *c; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            text += value;
            ++c;
        } else {
            text += *c;
        }
    }
    return text;
}

// Whatever is neither Relu nor HardSwish gets the logistic line, so callers have to handle Add and
// Mul, which need an operand, before coming here.
const char* activationLine(StepKind kind)
{
    switch (kind) {
    case StepKind::Relu:
        return shaders::kStepReluFS;
    case StepKind::HardSwish:
        return shaders::kStepHardSwishFS;
    default:
        return shaders::kStepLogisticFS;
    }
}

// The fragment program of a pass and the tensors its samplers read: passes of one kind
// with the same steps and the same inlined values share one program.
class PassProgram {
public:
    // The steps and the main fetch are generated first because fetch() collects sampler
    // declarations and inlined functions as it goes. Only then is the text put together, in an
    // order GLSL accepts: uniforms, the inlined values that use them, the fetches and helpers, the
    // pass's own computation, steps(), and main at the end.
    PassProgram(const NetworkPlan& plan, const PlannedPass& pass) : mPlan(plan)
    {
        std::string body;
        for (const PassStep& step : pass.steps) {
            if (step.kind == StepKind::Add || step.kind == StepKind::Mul)
                body += format(step.kind == StepKind::Add ? shaders::kStepAddFS : shaders::kStepMulFS,
                               fetch(step.operand, mOperands, "op"));
            else
                body += activationLine(step.kind);
        }
        // A negative input means the pass reads no tensor of the plan, and testing it first keeps
        // isInlined from indexing with it. An inlined input is computed by its function instead of
        // being read from src0.
        const std::string main = pass.input >= 0 && isInlined(pass.input)
            ? fetch(pass.input, mLeaves, "leaf")
            : std::string("at(src0, shape0, row, x, s)");

        std::string text = shaders::kSegmentationHeaderFS;
        text += mUniforms + mValues;
        text += format(shaders::kFetchMainFS, main);
        if (hasWeights(pass.kind)) text += shaders::kSegmentationWeightsFS;
        if (hasSource(pass.kind)) {
            text += pass.gate >= 0 ? shaders::kSegmentationGatedFS : shaders::kSegmentationUngatedFS;
            text += pass.fromCaller ? shaders::kSegmentationCallerFS : shaders::kSegmentationTensorFS;
            text += pass.resampled ? shaders::kSegmentationResampledSourceFS : shaders::kSegmentationSourceFS;
        }
        if (pass.kind == PassKind::Gate) {
            // The limit is written into the shader from the C++ constant, so both sides hold the
            // same number.
            text += "const int kMaxGateSlices = " + std::to_string(kMaxGateSlices) + ";\n";
            // With a second layer the gate needs the activations between the two layers, and
            // hidden() applies them in the order of pass.hidden.
            if (pass.layer2 >= 0) {
                text += shaders::kSegmentationGateTwoUniformsFS;
                text += "vec4 hidden(vec4 v)\n{\n";
                for (const StepKind k : pass.hidden) text += activationLine(k);
                text += "    return v;\n}\n";
            }
        }
        text += computeSource(pass.kind);
        if (pass.kind == PassKind::Gate)
            text += pass.layer2 >= 0 ? shaders::kSegmentationGateTwoFS : shaders::kSegmentationGateOneFS;
        text += "\nvec4 steps(vec4 v, int row, int x, int s)\n{\n" + body + "    return v;\n}\n";
        text += shaders::kSegmentationMainFS;
        mText = std::move(text);
    }

    const std::string& Text() const { return mText; }
    // Plan tensors bound to op0, op1, ... and to leaf0, leaf1, ...
    const std::vector<int>& Operands() const { return mOperands; }
    const std::vector<int>& Leaves() const { return mLeaves; }

private:
    // The tensor's `inlined` is an index into the plan's list of inlined values; a negative one
    // means the tensor lies in a texture.
    bool isInlined(int tensor) const { return mPlan.tensors[static_cast<size_t>(tensor)].inlined >= 0; }

    // The fetch of `tensor` at (row, x, s): an inlined value's function, or a sampler
    // named prefix + number among `samplers`.
    std::string fetch(int tensor, std::vector<int>& samplers, const char* prefix)
    {
        if (isInlined(tensor)) {
            define(tensor);
            return "value" + std::to_string(tensor) + "(row, x, s)";
        }
        // A tensor read twice shares one sampler: operands 7, 9, 7 become op0, op1, op0 with two
        // declarations. The index in `samplers` is also the offset of its texture unit in AddRun,
        // so the order of first use must be kept.
        auto it = std::find(samplers.begin(), samplers.end(), tensor);
        const size_t index = static_cast<size_t>(it - samplers.begin());
        const std::string name = prefix + std::to_string(index);
        if (it == samplers.end()) {
            samplers.push_back(tensor);
            mUniforms += format(shaders::kTensorUniformsFS, name);
        }
        return format(shaders::kTensorFetchFS, name);
    }

    // The function of an inlined value, after those it calls.
    void define(int tensor)
    {
        if (std::find(mDefined.begin(), mDefined.end(), tensor) != mDefined.end()) return;
        // Noted before the steps are walked, so each function is written once however many steps
        // or other values read it.
        mDefined.push_back(tensor);
        const PlannedPass& e = mPlan.inlined[static_cast<size_t>(mPlan.tensors[static_cast<size_t>(tensor)].inlined)];
        std::string function = format(shaders::kInlinedValueFS, std::to_string(tensor));
        // Whatever an inlined value reads goes to the leaves, even when the value itself is a
        // step's operand. The operand samplers therefore hold only tensors that the pass's own
        // steps read directly.
        function += format(shaders::kInlinedStartFS, fetch(e.input, mLeaves, "leaf"));
        for (const PassStep& step : e.steps) {
            if (step.kind == StepKind::Add || step.kind == StepKind::Mul)
                function += format(step.kind == StepKind::Add ? shaders::kStepAddFS : shaders::kStepMulFS,
                                   fetch(step.operand, mLeaves, "leaf"));
            else
                function += activationLine(step.kind);
        }
        // Appended only after the fetches above have defined the values this one calls: if value5
        // reads value3, the text holds value3 first, as GLSL needs a function declared before its
        // use.
        mValues += function + "    return v;\n}\n";
    }

    // Held by reference, so the plan has to outlive this object; AddRun keeps it only as a local.
    const NetworkPlan& mPlan;
    std::vector<int> mOperands;
    std::vector<int> mLeaves;
    std::vector<int> mDefined;
    std::string mUniforms;
    std::string mValues;
    std::string mText;
};

// A uniform value of a pass, set before its draw.
struct UniformValue {
    // The type decides which array Apply reads and how many of its entries; the other array is
    // ignored.
    enum class Type { Int, Int2, Int3, Float, Float2 } type = Type::Int;
    GLint location = -1;
    std::array<int, 3> i{};
    std::array<float, 2> f{};

    void Apply() const
    {
        switch (type) {
        case Type::Int:
            glUniform1i(location, i[0]);
            break;
        case Type::Int2:
            glUniform2i(location, i[0], i[1]);
            break;
        case Type::Int3:
            glUniform3i(location, i[0], i[1], i[2]);
            break;
        case Type::Float:
            glUniform1f(location, f[0]);
            break;
        case Type::Float2:
            glUniform2f(location, f[0], f[1]);
            break;
        }
    }
};

// One draw of the run, everything looked up when the network was set up.
struct PassRun {
    // Not owned: it points into State::programs, whose unique_ptrs keep the address valid while
    // that list grows.
    ffglex::FFGLShader* program = nullptr;
    // Index in State::slots of the target this pass draws into.
    int slot = -1;
    std::array<int, kUnits> sourceSlots{}; // by unit: a slot, kInputSource, kWeightSource or kNone
    std::vector<UniformValue> uniforms;
};
// The special sources are negative so that they cannot be mistaken for a slot index, which starts
// at 0.
constexpr int kNone = -1;
constexpr int kInputSource = -2;
constexpr int kWeightSource = -3;

// The host's GL state that a run changes, taken before and put back after.
class SavedState {
public:
    // `units`: texture units 0 .. units - 1 are the run's.
    explicit SavedState(int units) : mUnits(units)
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
        glGetIntegerv(GL_VIEWPORT, mViewport.data());
        glGetIntegerv(GL_CURRENT_PROGRAM, &mProgram);
        // Read before the loop below, which changes the active unit.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mActive);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &mVertexArray);
        glGetIntegerv(GL_POLYGON_MODE, mPolygonMode.data());
        glGetBooleanv(GL_COLOR_WRITEMASK, mColorMask.data());
        // Only these units are saved, so the passes must bind nothing beyond them; State::units is
        // counted from the runs for this reason.
        for (int unit = 0; unit < mUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &mTextures[static_cast<size_t>(unit)]);
            glGetIntegerv(GL_SAMPLER_BINDING, &mSamplers[static_cast<size_t>(unit)]);
            // A sampler object's filters would decide whether the tensors are complete.
            if (mSamplers[static_cast<size_t>(unit)]) glBindSampler(static_cast<GLuint>(unit), 0);
        }
        for (size_t c = 0; c < kCapabilities.size(); ++c) {
            mEnabled[c] = glIsEnabled(kCapabilities[c]);
            // Switched off only where it was on, and mEnabled tells the destructor which ones to
            // switch on again.
            if (mEnabled[c]) glDisable(kCapabilities[c]);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    ~SavedState()
    {
        for (size_t c = 0; c < kCapabilities.size(); ++c)
            if (mEnabled[c]) glEnable(kCapabilities[c]);
        glColorMask(mColorMask[0], mColorMask[1], mColorMask[2], mColorMask[3]);
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(mPolygonMode[0]));
        for (int unit = 0; unit < mUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mTextures[static_cast<size_t>(unit)]));
            // The constructor unbound only the samplers it found and the passes bind none, so
            // units without one need nothing here.
            if (mSamplers[static_cast<size_t>(unit)])
                glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(mSamplers[static_cast<size_t>(unit)]));
        }
        // Has to come after the loop, which leaves the last of its units active.
        glActiveTexture(static_cast<GLenum>(mActive));
        glBindVertexArray(static_cast<GLuint>(mVertexArray));
        glUseProgram(static_cast<GLuint>(mProgram));
        glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mRead));
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    // What would drop or change the passes' writes (the pass vertex stage writes no clip
    // distances: enabled, they would clip by undefined values).
    static constexpr std::array<GLenum, 14> kCapabilities = {
        GL_BLEND,           GL_SCISSOR_TEST,    GL_CULL_FACE,       GL_DEPTH_TEST,      GL_STENCIL_TEST,
        GL_RASTERIZER_DISCARD, GL_CLIP_DISTANCE0, GL_CLIP_DISTANCE1, GL_CLIP_DISTANCE2, GL_CLIP_DISTANCE3,
        GL_CLIP_DISTANCE4,  GL_CLIP_DISTANCE5,  GL_CLIP_DISTANCE0 + 6, GL_CLIP_DISTANCE0 + 7};
    int mUnits = 0;
    GLint mDraw = 0, mRead = 0, mProgram = 0, mActive = GL_TEXTURE0, mVertexArray = 0;
    std::array<GLint, 4> mViewport{};
    std::array<GLint, 2> mPolygonMode{GL_FILL, GL_FILL};
    std::array<GLboolean, 4> mColorMask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // Sized for the largest number of units; entries from mUnits on stay 0 and are not put back.
    std::array<GLint, kUnits> mTextures{};
    std::array<GLint, kUnits> mSamplers{};
    std::array<GLboolean, kCapabilities.size()> mEnabled{};
};

} // namespace

// Everything a built network holds, together with how far a run in parts has come. Build fills it
// once and Draw only reads it; nextPass, nextPart, haveOutput and ended are moved on by
// GpuNetwork's Run, RunPart and Restart.
struct GpuNetwork::State {
    NetworkPlan plan;
    std::vector<std::unique_ptr<ffglex::FFGLShader>> programs;
    // Runs parallel to `programs`: entry i is the fragment text that program i was compiled from,
    // and serves as the key for sharing it.
    std::vector<std::string> programSources;
    std::vector<std::unique_ptr<ffglex::RenderTarget>> slots;
    std::vector<PassRun> runs;
    ffglex::FullScreenQuad quad;
    // Taken from a shared store and handed back in Release, not deleted here.
    SharedWeights* weights = nullptr;
    int inputWidth = 0, inputHeight = 0, outputWidth = 0, outputHeight = 0;
    void* context = nullptr; // current at the set-up: the names above are this context's
    int units = 1;           // texture units the passes bind: 0 .. units - 1
    int outputSlot = -1;     // the output's target
    size_t inputReaders = 0; // the passes up to the last that reads the input
    size_t nextPass = 0;     // where the run under way goes on; 0: none under way
    size_t nextPart = 0;
    bool haveOutput = false;
    bool ended = false; // the last call ended a run
    std::string error;

    ~State() { Release(); }

    // Runs twice when GpuNetwork::Release deletes the state, once by name and once from the
    // destructor, so each step has to stand being repeated; the lists are emptied for that.
    void Release()
    {
        for (auto& p : programs) p->FreeGLResources();
        programs.clear();
        programSources.clear();
        for (auto& t : slots) t->Release();
        slots.clear();
        quad.Release();
        ReleaseSharedWeights(weights);
        runs.clear();
    }

    ffglex::FFGLShader* Program(const std::string& source, const std::string& label)
    {
        // Compares the whole text, so passes share a program only when their shaders are
        // identical; what differs between them travels in the uniforms.
        for (size_t i = 0; i < programSources.size(); ++i)
            if (programSources[i] == source) return programs[i].get();
        auto program = std::make_unique<ffglex::FFGLShader>();
        // Both lists grow only after the compilation succeeds, which keeps their indices in step.
        if (!program->Compile(shaders::kPassVertexSource, source, label)) return nullptr;
        programSources.push_back(source);
        programs.push_back(std::move(program));
        return programs.back().get();
    }

    // Returns false so that a caller can record the reason and leave in one statement.
    bool Fail(const std::string& why)
    {
        error = why;
        return false;
    }

    bool Build(const SegmentationNetwork& network);
    // Draws passes [first, last); the caller has checked the input.
    void Draw(GLuint inputTensor, size_t first, size_t last);
    // False for a texture the passes cannot read as the input.
    bool InputFits(GLuint inputTensor);
    bool AddRun(const SegmentationNetwork& network, const PlannedPass& pass, const WeightAtlas& atlas);
};

namespace {

// A uniform of the program, looked up once here; -1 (unused by this program) is dropped.
void addUniform(std::vector<UniformValue>& list, ffglex::FFGLShader& program, const char* name,
                UniformValue::Type type, std::array<int, 3> i, std::array<float, 2> f = {})
{
    UniformValue value;
    value.type = type;
    value.location = program.FindUniform(name);
    value.i = i;
    value.f = f;
    if (value.location >= 0) list.push_back(value);
}

// Height comes first, as in the plan, and the third number counts slices rather than channels; the
// output's channel count is sent as a uniform of its own.
std::array<int, 3> shapeOf(const TensorShape& s) { return {s.height, s.width, Slices(s.channels)}; }

} // namespace

// Settles one pass in advance: finds or compiles its program, notes what each texture unit reads
// and looks up the uniforms, so that Draw has only to bind, set and draw. Runs are appended in the
// plan's order, which is the order they are drawn in.
bool GpuNetwork::State::AddRun(const SegmentationNetwork& network, const PlannedPass& pass, const WeightAtlas& atlas)
{
    using Type = UniformValue::Type;
    const PassProgram text(plan, pass);
    ffglex::FFGLShader* program = Program(text.Text(), std::string("segmentation ") + PassKindName(pass.kind));
    if (!program) return Fail("a segmentation program does not compile");
    PassRun run;
    run.program = program;
    run.slot = plan.tensors[static_cast<size_t>(pass.output)].slot;
    run.sourceSlots.fill(kNone);
    const TensorShape& out = plan.tensors[static_cast<size_t>(pass.output)].shape;
    // An Input pass reads the caller's texture and no tensor of the plan, so its output's shape
    // stands for its input's too.
    const TensorShape& in = plan.tensors[static_cast<size_t>(pass.kind == PassKind::Input ? pass.output : pass.input)].shape;
    auto& u = run.uniforms;
    if (pass.kind == PassKind::Input || pass.fromCaller)
        run.sourceSlots[kSourceUnit] = kInputSource;
    else if (plan.tensors[static_cast<size_t>(pass.input)].inlined < 0)
        run.sourceSlots[kSourceUnit] = plan.tensors[static_cast<size_t>(pass.input)].slot;
    addUniform(u, *program, "src0", Type::Int, {kSourceUnit});
    addUniform(u, *program, "shape0", Type::Int3, shapeOf(in));
    addUniform(u, *program, "outShape", Type::Int3, shapeOf(out));
    addUniform(u, *program, "channels", Type::Int, {out.channels});
    if (hasWeights(pass.kind)) {
        const Layer& l = network.layers[static_cast<size_t>(pass.layer)];
        run.sourceSlots[kWeightUnit] = kWeightSource;
        addUniform(u, *program, "weights", Type::Int, {kWeightUnit});
        // The weights of all layers lie in one texture, so the pass has to be told the row of its
        // own layer.
        addUniform(u, *program, "weightRow", Type::Int, {atlas.layerRow[static_cast<size_t>(pass.layer)]});
        addUniform(u, *program, "kernel", Type::Int2, {l.kernelHeight, l.kernelWidth});
        addUniform(u, *program, "stride", Type::Int2, {l.strideHeight, l.strideWidth});
        addUniform(u, *program, "pad", Type::Int2, {l.padTop, l.padLeft});
    }
    if (pass.kind == PassKind::Gate && pass.layer2 >= 0) {
        addUniform(u, *program, "weightRow2", Type::Int, {atlas.layerRow[static_cast<size_t>(pass.layer2)]});
        // The hidden width is that of the first layer's output, which has no pass and no target of
        // its own: both layers are computed in this one draw.
        addUniform(u, *program, "hiddenSlices", Type::Int,
                   {Slices(network.activations[static_cast<size_t>(network.layers[static_cast<size_t>(pass.layer)].output)]
                               .channels)});
    }
    if (hasSource(pass.kind)) {
        addUniform(u, *program, "inSize", Type::Int2, {pass.inputShape.height, pass.inputShape.width});
        // Scale leads from the size the layer expects to the size the tensor has: a 16 x 16 tensor
        // read as 32 x 32 gives 16 / 32 = 0.5 both ways.
        if (pass.resampled)
            addUniform(u, *program, "scale", Type::Float2, {},
                       {static_cast<float>(in.height) / static_cast<float>(pass.inputShape.height),
                        static_cast<float>(in.width) / static_cast<float>(pass.inputShape.width)});
        if (pass.gate >= 0) {
            run.sourceSlots[kGateUnit] = plan.tensors[static_cast<size_t>(pass.gate)].slot;
            addUniform(u, *program, "gate", Type::Int, {kGateUnit});
            addUniform(u, *program, "gateShape", Type::Int3, shapeOf(plan.tensors[static_cast<size_t>(pass.gate)].shape));
        }
    }
    // The samplers of the steps' operands and of what the inlined values read.
    auto bindTensors = [&](const std::vector<int>& tensors, const char* prefix, int firstUnit) {
        // Name and unit follow the position in the list, just as PassProgram numbered its
        // samplers: the second operand is op1, with its shape in op1Shape, on unit 3 + 1 = 4.
        for (size_t k = 0; k < tensors.size(); ++k) {
            const PlanTensor& t = plan.tensors[static_cast<size_t>(tensors[k])];
            const int unit = firstUnit + static_cast<int>(k);
            const std::string name = prefix + std::to_string(k);
            run.sourceSlots[static_cast<size_t>(unit)] = t.slot;
            addUniform(u, *program, name.c_str(), Type::Int, {unit});
            addUniform(u, *program, (name + "Shape").c_str(), Type::Int3, shapeOf(t.shape));
        }
    };
    // Must precede the binding: one operand too many would take the first leaf's unit, and one
    // leaf too many would write past the end of sourceSlots.
    if (text.Operands().size() > static_cast<size_t>(kMaxPassOperands) ||
        text.Leaves().size() > static_cast<size_t>(kMaxInlinedReads))
        return Fail("a segmentation pass reads too many tensors");
    bindTensors(text.Operands(), "op", kFirstOperandUnit);
    bindTensors(text.Leaves(), "leaf", kFirstLeafUnit);
    if (pass.kind == PassKind::BlockSum) addUniform(u, *program, "block", Type::Int, {pass.block});
    if (pass.kind == PassKind::Mean || pass.kind == PassKind::Gate)
        addUniform(u, *program, "divisor", Type::Float, {}, {pass.divisor});
    runs.push_back(std::move(run));
    return true;
}

// Plans first and creates GL objects after, so a network that cannot be planned costs no GPU
// memory. A failure part of the way leaves what was already made in place, and Ensure releases it.
bool GpuNetwork::State::Build(const SegmentationNetwork& network)
{
    context = platform::CurrentGLContext();
    if (!context) return Fail("no GL context");
    GLint maxSize = 0;
    // The largest texture side bounds both the plan's layout of the tensors and that of the weight
    // atlas.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    std::string why;
    if (!PlanNetwork(network, maxSize, plan, why)) return Fail(why);
    WeightAtlas atlas;
    if (!BuildWeightAtlas(network, maxSize, atlas, why)) return Fail(why);

    if (!quad.Initialise()) return Fail("no vertex array for the segmentation passes");
    // One target for each slot of the plan, not for each tensor; a pass finds its target through
    // the slot number its output tensor carries.
    for (size_t s = 0; s < plan.slotWidth.size(); ++s) {
        slots.push_back(std::make_unique<ffglex::RenderTarget>());
        if (!slots.back()->Create(plan.slotWidth[s], plan.slotHeight[s], GL_RGBA32F, "segmentation tensor"))
            return Fail("no float target for a segmentation tensor");
    }
    weights = AcquireSharedWeights(atlas);
    if (!weights) return Fail("the segmentation weights cannot be uploaded");

    for (const PlannedPass& pass : plan.passes)
        if (!AddRun(network, pass, atlas)) return false;
    // Run and RunPart hand out the output's slot as soon as the last pass has been drawn, so that
    // pass must be the one that writes it.
    if (runs.empty() || plan.passes.back().output != plan.output)
        return Fail("the segmentation network does not end in its output");
    // The plan gives the output a slot of its own, written by the last pass only: a run
    // cut into parts leaves the previous output whole until its end.
    outputSlot = plan.tensors[static_cast<size_t>(plan.output)].slot;
    // Ends up one past the last reader: if passes 0 and 3 read the input, inputReaders is 4.
    for (size_t r = 0; r < runs.size(); ++r)
        for (const int source : runs[r].sourceSlots)
            if (source == kInputSource) inputReaders = r + 1;
    // The highest unit in use plus one, gaps included: units 0, 1 and 4 give 5.
    for (const PassRun& run : runs)
        for (int unit = 0; unit < kUnits; ++unit)
            if (run.sourceSlots[static_cast<size_t>(unit)] != kNone) units = std::max(units, unit + 1);
    const TensorShape& in = plan.tensors[static_cast<size_t>(plan.input)].shape;
    const TensorShape& out = plan.tensors[static_cast<size_t>(plan.output)].shape;
    inputWidth = in.width;
    inputHeight = in.height;
    outputWidth = out.width;
    outputHeight = out.height;
    return true;
}

GpuNetwork::GpuNetwork() = default;

GpuNetwork::~GpuNetwork() { Release(); }

// Puts a newly built network in place of the current one. A failure drops the current one as well:
// mState ends up null, Ready() is false and mError holds the reason.
bool GpuNetwork::Ensure(const SegmentationNetwork& network)
{
    // Built beside the one in use, so that the same weights stay uploaded meanwhile.
    auto next = std::make_unique<State>();
    const bool ok = next->Build(network);
    // Copied before a failed `next` is destroyed, as the text belongs to it.
    mError = ok ? std::string() : next->error;
    if (!ok) {
        next->Release();
        next.reset();
    }
    Release();
    // Ownership passes to the raw pointer, which Release deletes.
    mState = next.release();
    return ok;
}

bool GpuNetwork::Ready() const { return mState != nullptr; }
int GpuNetwork::InputWidth() const { return mState ? mState->inputWidth : 0; }
int GpuNetwork::InputHeight() const { return mState ? mState->inputHeight : 0; }
int GpuNetwork::OutputWidth() const { return mState ? mState->outputWidth : 0; }
int GpuNetwork::OutputHeight() const { return mState ? mState->outputHeight : 0; }

bool GpuNetwork::State::InputFits(GLuint inputTensor)
{
    if (!inputTensor) return false;
    // In another context the targets' names would be somebody else's.
    if (platform::CurrentGLContext() != context || !glIsTexture(inputTensor)) return false;
    // Only a texture of the input's size: any other would be fetched out of range. 0 is
    // bound first, so that a name that cannot be bound here (another target) reads size 0.
    GLint bound = 0, width = 0, height = 0;
    // The check uses whichever unit is active, so that unit's 2D binding is all it has to put
    // back.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_2D, inputTensor);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return width == inputWidth && height == inputHeight;
}

// Draws the whole network in one call and returns the output's texture, or 0 with nothing changed
// when the input does not fit. A run in parts that was under way is abandoned, since nextPass goes
// back to 0.
GLuint GpuNetwork::Run(GLuint inputTensor)
{
    if (!mState || !mState->InputFits(inputTensor)) return 0;
    State& st = *mState;
    st.Draw(inputTensor, 0, st.runs.size());
    st.nextPass = 0;
    st.haveOutput = true;
    st.ended = true;
    return st.slots[static_cast<size_t>(st.outputSlot)]->Texture();
}

// Draws the next share of the passes and returns the newest finished output, which is the previous
// run's until the last share is drawn. The caller can look at RunEnded to learn when a new one has
// arrived.
GLuint GpuNetwork::RunPart(GLuint inputTensor, int parts)
{
    if (!mState) return 0;
    State& st = *mState;
    // Without a finished output there would be nothing to return in the meantime, so the first run
    // is done whole.
    if (parts <= 1 || !st.haveOutput) return Run(inputTensor);
    // In another context nothing of the run is this context's.
    if (platform::CurrentGLContext() != st.context) return 0;
    // Part k of n ends at pass ceil(passes * (k + 1) / n); the first takes in every
    // pass that reads the input, so that a run sees one picture.
    const size_t count = st.runs.size(), n = static_cast<size_t>(parts);
    // The input is checked only here: the first part covers every pass that reads it, so later
    // parts do not use the texture given to them.
    if (st.nextPass == 0) {
        if (!st.InputFits(inputTensor)) return 0;
        st.nextPart = 0;
    }
    // Adding n - 1 rounds the division up: 50 passes in 4 parts end at 13, 25, 38 and 50.
    size_t end = std::min(count, ((st.nextPart + 1) * count + n - 1) / n);
    if (st.nextPass == 0) end = std::max(end, st.inputReaders);
    // At least one pass is drawn in each call. Had the first part gone on to pass 30 for the
    // input's sake, the second one's end of 25 would lie behind it, so it becomes 31.
    end = std::min(count, std::max(end, st.nextPass + 1));
    st.Draw(inputTensor, st.nextPass, end);
    st.ended = end >= count;
    // An unfinished run never stores 0 here, because `end` is at least 1; 0 can therefore mean
    // that no run is under way.
    st.nextPass = st.ended ? 0 : end;
    st.nextPart = st.ended ? 0 : st.nextPart + 1;
    return st.slots[static_cast<size_t>(st.outputSlot)]->Texture();
}

// True also without a network. When true, the next RunPart takes up the input it is given.
bool GpuNetwork::StartsRun() const { return !mState || mState->nextPass == 0; }
bool GpuNetwork::RunEnded() const { return mState && mState->ended; }

// Forgets the finished output and any run under way but keeps the programs, targets and weights.
// The next RunPart then draws the whole network, so a result from before the restart is not handed
// out again.
void GpuNetwork::Restart()
{
    if (!mState) return;
    mState->nextPass = 0;
    mState->nextPart = 0;
    mState->haveOutput = false;
    mState->ended = false;
}

void GpuNetwork::State::Draw(GLuint inputTensor, size_t first, size_t last)
{
    State& st = *this;
    // Made before anything is bound and destroyed when the function returns, which puts the host's
    // state back after the last pass.
    SavedState saved(st.units);
    const GLuint weightTexture = SharedWeightsTexture(st.weights);
    const ffglex::FFGLShader* current = nullptr;
    for (size_t r = first; r < last; ++r) {
        const PassRun& run = st.runs[r];
        const ffglex::RenderTarget& target = *st.slots[static_cast<size_t>(run.slot)];
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.Framebuffer());
        glViewport(0, 0, target.Width(), target.Height());
        // Neighbouring passes often differ only in their uniforms, so the program is switched only
        // when it changes.
        if (run.program != current) {
            glUseProgram(run.program->GetGLID());
            current = run.program;
        }
        for (int unit = 0; unit < st.units; ++unit) {
            const int source = run.sourceSlots[static_cast<size_t>(unit)];
            if (source == kNone) continue;
            const GLuint texture = source == kInputSource ? inputTensor
                : source == kWeightSource                ? weightTexture
                                                         : st.slots[static_cast<size_t>(source)]->Texture();
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        // Needed for each pass even if the program stays: passes that share one would otherwise
        // draw with the values of the pass before.
        for (const UniformValue& value : run.uniforms) value.Apply();
        st.quad.Draw();
    }
}

// GL deletions act on the context current at the call, so it should be the one the network was
// built in. Clearing the pointer lets Ensure and the destructor call this with nothing built.
void GpuNetwork::Release()
{
    if (!mState) return;
    mState->Release();
    delete mState;
    mState = nullptr;
}

} // namespace fx::segmentation
