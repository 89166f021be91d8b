// The first group of the "fields" stage in Mask Source "Person (auto)": finds the person
// in the picture with the segmentation network on the GPU and leaves a person matte of
// the mask field's size for the mask pass. The picture is resized into the network's
// input tensor, the network runs (the landscape model for wide pictures), its matte is
// upsampled with edges that follow the picture's colour and held steady over time; the
// share of the picture that is keyed decides, on the GPU, how far the picture's own
// alpha wins over the matte.
//
// The models are read and the networks made at GL initialisation. A model that cannot
// be read or a network that cannot be made is a clean failure there: the pass is then
// not ready, Person (auto) reads the alpha, and the reason goes once per process to the
// debugger output.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/MatteSteadiness.h"
#include "fx/pipeline/MatteUpsampling.h"
#include "fx/segmentation/GpuNetwork.h"

#include <cstddef>
#include <string>

namespace fx::pipeline {

// The bytes of one .tflite model and its file name, for messages.
struct ModelBytes {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::string name;
};

class PersonMattePass {
public:
    // Pictures of 3:2 and wider use the landscape model (256 x 144), the others the
    // general one (256 x 256): the landscape model misses people squeezed up from 4:3
    // (docs/design.md has the figures).
    static constexpr int kLandscapeWidth = 3;
    static constexpr int kLandscapeHeight = 2;
    // The network's passes are spread over this many frames, each frame running its share:
    // a matte is found on every kNetworkFrames-th picture and shown, upsampled on the
    // frame's own colours, until the next is done (kNetworkFrames - 1 frames later).
    static constexpr int kNetworkFrames = 4;

    PersonMattePass();
    // The models read at the next GL initialisation, in place of the embedded ones.
    void UseModels(ModelBytes general, ModelBytes landscape);

    // GL initialisation: reads the models and makes the networks, the programs and the
    // network-size targets. False when none of it can be had (the reason is kept).
    bool Ensure();
    // The field-size history, made with the other field targets; false: no matte this frame
    // (nothing of it is kept then, and the same size is not tried again until another is
    // asked for or GL is initialised again).
    bool Ensure(int fieldWidth, int fieldHeight);
    bool Ready() const { return mReady; }
    // Why a model was not read or its network not made (also when the other serves).
    const std::string& FailureReason() const { return mFailure; }

    // In frames whose Scope is "Person" and Mask Source "Person (auto)": makes the
    // matte and sets the frame's mask mode to it. Other frames leave everything as it
    // is, and the next frame that wants the matte starts its history afresh.
    void Run(FrameValues& f, const ffglex::FullScreenQuad& quad);
    // Whether Run makes the matte in this frame.
    bool Wanted(const FrameValues& f) const;
    void Release();
    // As after the driver refused the matte's history targets (out of memory); for tests.
    void MarkHistoryTargetsFailed() { mHistoryFails = true; }

private:
    struct Model {
        ModelBytes bytes;
        segmentation::GpuNetwork network;
        ffglex::RenderTarget tensor; // the network input, fully written every run
        MatteUpsampling upsampling;
        bool ready = false;
    };
    bool EnsureModel(Model& model, std::string& reason);
    void Fail(const std::string& reason);
    Model& ModelFor(const FrameValues& f);

    Model mModels[2]; // general, landscape
    ffglex::FFGLShader mInputProgram;
    ffglex::FFGLShader mKeyedProgram;
    ffglex::RenderTarget mKeyed;     // 1 x 1, fully written where a network run starts
    MatteSteadiness mSteadiness; // the history at the field's size, the matte the mask pass reads
    int mFailedWidth = 0;        // the field size whose history could not be made
    int mFailedHeight = 0;
    bool mHistoryFails = false;
    bool mReady = false;
    bool mActive = false; // the matte was made last frame
    const Model* mLastModel = nullptr; // the model of that frame
    std::string mFailure;
};

} // namespace fx::pipeline
