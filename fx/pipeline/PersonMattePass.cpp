#include "fx/pipeline/PersonMattePass.h"

#include "fx/CommonParameters.h"
#include "fx/pipeline/PassDraw.h"
#include "fx/segmentation/EmbeddedModels.h"
#include "fx/segmentation/TfliteModelReader.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PersonMatteFS.h"
#include "platform/Platform.h"

#include <mutex>
#include <set>
#include <utility>

namespace fx::pipeline {
namespace {

// The largest network input side the pass takes from a model.
constexpr int kMaxTensorSide = 1024;

ModelBytes embedded(const segmentation::EmbeddedModel& model) { return {model.bytes, model.size, model.name}; }

// Each distinct reason once per process: every instance reads the same embedded models.
void reportOnce(const std::string& reason)
{
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(mutex);
    if (said.insert(reason).second) platform::DebuggerOutput("Person (auto): " + reason);
}

bool sideFits(int side) { return side > 0 && side <= kMaxTensorSide; }

// The network as the pass runs it: RGB in, one person channel out, sizes it can hold.
bool readNetwork(const ModelBytes& model, segmentation::SegmentationNetwork& network, std::string& error)
{
    segmentation::TfliteReadResult read = segmentation::ReadTfliteModel(model.bytes, model.size, model.name);
    if (!read.Ok()) {
        error = read.error;
        return false;
    }
    network = std::move(read.network);
    const auto shape = [&](int index) {
        return index >= 0 && static_cast<size_t>(index) < network.activations.size()
            ? network.activations[static_cast<size_t>(index)]
            : segmentation::TensorShape{};
    };
    const segmentation::TensorShape in = shape(network.input), out = shape(network.output);
    if (in.channels != 3 || !sideFits(in.width) || !sideFits(in.height) || out.channels != 1 || !sideFits(out.width) ||
        !sideFits(out.height)) {
        error = model.name + ": its input is not a picture of 3 channels or its output not a matte of 1";
        return false;
    }
    return true;
}

} // namespace

PersonMattePass::PersonMattePass()
{
    mModels[0].bytes = embedded(segmentation::kSelfieSegmentationModel);
    mModels[1].bytes = embedded(segmentation::kSelfieSegmentationLandscapeModel);
}

void PersonMattePass::UseModels(ModelBytes general, ModelBytes landscape)
{
    mModels[0].bytes = std::move(general);
    mModels[1].bytes = std::move(landscape);
}

bool PersonMattePass::Ensure()
{
    if (mReady) return true;
    if (!mInputProgram.Compile(shaders::kPassVertexSource, shaders::kNetworkInputFS, "person matte network input") ||
        !mKeyedProgram.Compile(shaders::kPassVertexSource, shaders::kKeyedShareFS, "person matte keyed share") ||
        !mKeyed.Create(1, 1, GL_RGBA16F, "person matte keyed share")) {
        Fail("its programs or targets could not be made");
        return false;
    }
    for (const char* name : {"inputTexture", "maxUV"}) mInputProgram.FindUniform(name);
    mKeyedProgram.FindUniform("tensorTex");

    std::string failures;
    for (Model& model : mModels) {
        std::string reason;
        if (EnsureModel(model, reason)) continue;
        // The other model serves every picture; without either there is no matte.
        reportOnce(reason);
        failures += (failures.empty() ? "" : "; ") + reason;
    }
    if (!mModels[0].ready && !mModels[1].ready) {
        Fail("no segmentation network could be made: Person (auto) reads the alpha (VexaAlpha) instead");
        mFailure = failures;
        return false;
    }
    mFailure = failures;
    mReady = true;
    return true;
}

bool PersonMattePass::EnsureModel(Model& model, std::string& reason)
{
    segmentation::SegmentationNetwork network;
    std::string error;
    if (!readNetwork(model.bytes, network, error)) {
        reason = "the model cannot be read: " + error;
        return false;
    }
    if (!model.network.Ensure(network)) {
        reason = model.bytes.name + ": the GPU network cannot be made: " + model.network.LastError();
        return false;
    }
    if (!model.tensor.Create(model.network.InputWidth(), model.network.InputHeight(), GL_RGBA32F,
                             "person matte network input") ||
        !model.upsampling.Ensure() ||
        !model.upsampling.Ensure(model.network.OutputWidth(), model.network.OutputHeight())) {
        model.network.Release();
        model.tensor.Release();
        model.upsampling.Release();
        reason = model.bytes.name + ": the targets around the network cannot be made";
        return false;
    }
    model.ready = true;
    return true;
}

void PersonMattePass::Fail(const std::string& reason)
{
    Release();
    mFailure = reason;
    reportOnce(reason);
}

bool PersonMattePass::Ensure(int fieldWidth, int fieldHeight)
{
    if (!mReady) return false;
    if (mSteadiness.Exists() && mSteadiness.Width() == fieldWidth && mSteadiness.Height() == fieldHeight) return true;
    // A size that could not be had is not tried again in every frame.
    if (mFailedWidth == fieldWidth && mFailedHeight == fieldHeight) return false;
    mSteadiness.Release();
    if (!mHistoryFails && mSteadiness.Ensure(fieldWidth, fieldHeight)) {
        mFailedWidth = mFailedHeight = 0;
        return true;
    }
    // Nothing half-made: without the history the frame has no matte.
    mSteadiness.Release();
    mFailedWidth = fieldWidth;
    mFailedHeight = fieldHeight;
    return false;
}

PersonMattePass::Model& PersonMattePass::ModelFor(const FrameValues& f)
{
    const bool wide = f.pictureHeight > 0 &&
        static_cast<long long>(f.pictureWidth) * kLandscapeHeight >=
            static_cast<long long>(f.pictureHeight) * kLandscapeWidth;
    Model& preferred = mModels[wide ? 1 : 0];
    return preferred.ready ? preferred : mModels[wide ? 0 : 1];
}

bool PersonMattePass::Wanted(const FrameValues& f) const
{
    return f.params.scope >= 0.5f && MaskSourceFor(f.params.maskSource) == MaskSource::PersonAuto && mReady &&
        mSteadiness.Exists();
}

void PersonMattePass::Run(FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    if (!Wanted(f)) {
        mActive = false;
        return;
    }
    if (!mActive) mSteadiness.RestartWarmUp();
    Model& model = ModelFor(f);
    // A matte of another model or of frames ago is not shown: the network runs whole.
    if (!mActive || &model != mLastModel) model.network.Restart();

    // 1. The picture stretched into the network's input tensor and 2. how much of it is
    // keyed, in the frames that start a run of the network: the tensor holds the picture
    // the run sees until it ends, and the keyed share goes with the matte found on it.
    if (model.network.StartsRun()) {
        DrawPass(model.tensor, mInputProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            units.Bind(p, "inputTexture", 0, f.currentInput);
            p.Set("maxUV", f.maxU, f.maxV);
        });
        DrawPass(mKeyed, mKeyedProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            units.Bind(p, "tensorTex", 0, model.tensor.Texture());
        });
    }

    // 3. This frame's share of the network, its newest matte; 4. that matte at the field's
    // size, edges on this frame's picture (the colour model made once a matte, on the
    // picture it was found on), and steady, in one draw.
    const GLuint matte = model.network.RunPart(model.tensor.Texture(), kNetworkFrames);
    if (!matte) {
        mActive = false;
        return;
    }
    const MatteUpsampling::Inputs upsample{matte,  model.tensor.Texture(), f.currentInput,    f.maxU,
                                           f.maxV, f.fieldTexelX,          f.fieldRowHeight};
    if (model.network.RunEnded()) model.upsampling.RunColourModel(upsample, quad);
    f.fields.personMatte = model.upsampling.RunUpsample(upsample, mSteadiness, f.frameDt, quad);
    f.fields.personKeyed = mKeyed.Texture();
    f.maskMode = static_cast<float>(MaskMode::PersonMatte);
    mActive = true;
    mLastModel = &model;
}

void PersonMattePass::Release()
{
    for (Model& model : mModels) {
        model.network.Release();
        model.tensor.Release();
        model.upsampling.Release();
        model.ready = false;
    }
    mInputProgram.FreeGLResources();
    mKeyedProgram.FreeGLResources();
    mKeyed.Release();
    mSteadiness.Release();
    mFailedWidth = mFailedHeight = 0;
    mReady = false;
    mActive = false;
    mLastModel = nullptr;
    mFailure.clear();
}

} // namespace fx::pipeline
