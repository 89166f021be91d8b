// The built module through a host's life cycle: initialise and deinitialise in any
// order around live instances, connect and disconnect, several instances side by
// side, teardown in any order, and repeated instance cycles that give back every GL
// object. With Mix at 0 the HUD passes its input through, which gives each rendering
// instance an answer known in advance.
#include "ExpectSameObjects.h"
#include "PluginTest.h"

#include <cstdlib>
#include <vector>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

class Lifecycle : public testsupport::PluginTest {
protected:
    static constexpr uint32_t kMix = 6;
    static constexpr uint8_t kInput[4] = {200, 100, 50, 255};

    // A 30:1 stored viewport keeps the analysis field at 480 x 16: quick frames.
    void* InstantiateFast() { return Instantiate(480, 16); }

    const HostTexture& Input()
    {
        if (!mInput.id) mInput = HostTexture::Rgba8Solid(64, 36, kInput[0], kInput[1], kInput[2], kInput[3]);
        return mInput;
    }

    // Mix 0: the output is the input picture, premultiplied and opaque.
    void ExpectPassesInputThrough(void* instance)
    {
        ASSERT_EQ(host->SetParameter(instance, kMix, 0.0f), FF_SUCCESS);
        HostFramebuffer output(64, 36);
        output.Clear(0, 0, 0, 0);
        ASSERT_EQ(host->Process(instance, Input(), output), FF_SUCCESS);
        const std::vector<uint8_t> pixels = output.ReadRgba8();
        for (size_t i : {size_t{0}, pixels.size() / 2, pixels.size() - 4}) {
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(pixels[i + c], kInput[c], 1) << "texel " << i / 4 << " channel " << c;
        }
    }

private:
    HostTexture mInput;
};

TEST_F(Lifecycle, InitialiseAndDeinitialiseInAnyOrder)
{
    EXPECT_TRUE(host->Initialise());
    EXPECT_TRUE(host->Initialise());
    EXPECT_EQ(host->Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(host->Deinitialise(), FF_SUCCESS);
    // Instantiate without initialise makes what it needs.
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(host->NumParameters(), 22u);
    ExpectPassesInputThrough(fx);
}

TEST_F(Lifecycle, DeinitialiseLeavesLiveInstancesWorking)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, 0u, 0.9f), FF_SUCCESS);
    ASSERT_EQ(host->Deinitialise(), FF_SUCCESS);

    EXPECT_EQ(host->GetParameter(fx, 0), 0.9f);
    EXPECT_EQ(host->DisplayName(fx, 5), "Volume 3D");
    ExpectPassesInputThrough(fx);
    EXPECT_EQ(host->NumParameters(), 22u);
    EXPECT_EQ(host->ParameterDefault(0), 0.42f);
    Deinstantiate(fx);
}

TEST_F(Lifecycle, ConnectAndDisconnectAroundFrames)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(host->CallValue(FF_CONNECT, 0, fx), FF_SUCCESS);
    ExpectPassesInputThrough(fx);
    EXPECT_EQ(host->CallValue(FF_DISCONNECT, 0, fx), FF_SUCCESS);
    EXPECT_EQ(host->CallValue(FF_DISCONNECT, 0, fx), FF_SUCCESS);
    ExpectPassesInputThrough(fx); // a frame after disconnect connects again
    EXPECT_EQ(host->CallValue(FF_CONNECT, 0, fx), FF_SUCCESS);
    Deinstantiate(fx); // deinstantiate of a connected instance disconnects it
}

TEST_F(Lifecycle, HostInformationAndSampleRateAreAccepted)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    SetHostinfoStruct info{"Test Host", "7.1"};
    EXPECT_EQ(host->CallPointer(FF_SET_HOSTINFO, &info, fx), FF_SUCCESS);
    SetHostinfoStruct empty{nullptr, nullptr};
    EXPECT_EQ(host->CallPointer(FF_SET_HOSTINFO, &empty, fx), FF_SUCCESS);
    EXPECT_EQ(host->CallValue(FF_SET_SAMPLERATE, 48000, fx), FF_SUCCESS);
    ExpectPassesInputThrough(fx);
}

TEST_F(Lifecycle, InstancesTornDownInAnyOrderLeaveTheOthersRendering)
{
    std::vector<void*> instances;
    for (int i = 0; i < 3; ++i) {
        void* fx = InstantiateFast();
        ASSERT_NE(fx, nullptr);
        ExpectPassesInputThrough(fx);
        instances.push_back(fx);
    }
    Deinstantiate(instances[1]);
    ExpectPassesInputThrough(instances[0]);
    ExpectPassesInputThrough(instances[2]);
    Deinstantiate(instances[0]);
    ExpectPassesInputThrough(instances[2]);
    // A new one beside the survivor.
    void* fresh = InstantiateFast();
    ASSERT_NE(fresh, nullptr);
    ExpectPassesInputThrough(fresh);
    ExpectPassesInputThrough(instances[2]);
}

TEST_F(Lifecycle, ResizeBetweenFramesKeepsRendering)
{
    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ExpectPassesInputThrough(fx);
    // Aspect changes give the analysis field another height; the next frame follows.
    ASSERT_EQ(host->Resize(fx, 240, 16), FF_SUCCESS); // 32 field rows instead of 16
    ExpectPassesInputThrough(fx);
    ASSERT_EQ(host->Resize(fx, 480, 16), FF_SUCCESS);
    ExpectPassesInputThrough(fx);
}

TEST_F(Lifecycle, InstanceCyclesGiveBackEveryGlObject)
{
    Input();
    const testsupport::LiveObjects before = testsupport::LiveObjects::Scan();
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        void* fx = InstantiateFast();
        ASSERT_NE(fx, nullptr);
        // Odd cycles draw at 50 % through the pooled target; the last keeps reveal history.
        const float renderScale = cycle % 2 ? 3.0f : 0.0f;
        const float motionMode = cycle == 3 ? 1.0f : 0.0f;
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", renderScale), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", motionMode), FF_SUCCESS);
        HostFramebuffer output(64, 36);
        ASSERT_EQ(host->Process(fx, Input(), output), FF_SUCCESS);
        ASSERT_EQ(host->Process(fx, Input(), output), FF_SUCCESS);
        Deinstantiate(fx);
    }
    testsupport::ExpectSameObjects(before, testsupport::LiveObjects::Scan());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Lifecycle, WithoutACurrentContextNothingCrashes)
{
    // A host that calls before making its context current gets a refusal; the same
    // calls with the context current then work.
    testsupport::EglContext::releaseCurrent();
    EXPECT_EQ(host->Instantiate(480, 16), nullptr);
    ASSERT_TRUE(Context().makeCurrent());

    void* fx = InstantiateFast();
    ASSERT_NE(fx, nullptr);
    ExpectPassesInputThrough(fx);

    // Teardown without the context cannot delete anything, but must not crash either.
    testsupport::EglContext::releaseCurrent();
    Deinstantiate(fx);
    ASSERT_TRUE(Context().makeCurrent());

    void* next = InstantiateFast();
    ASSERT_NE(next, nullptr);
    ExpectPassesInputThrough(next);
}
