// Hosts ask for plugin information and parameter names from other threads than the one
// that renders, and some render several contexts on several threads. The module's
// process-wide state (prototype, live instances, shared target pool) must stay whole.
#include "LinkedPluginTest.h"
#include "ProbeEffect.h"
#include "fx/SharedTargetPool.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

std::atomic<int> sSlowInstances{0};

// A factory slow enough that two first queries overlap while the prototype is made.
FFResult CreateSlowProbe(CFFGLPlugin** instance)
{
    sSlowInstances += 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    *instance = new ProbeEffect(ProbeConfig{});
    return FF_SUCCESS;
}

// Starts `count` threads running `work(i)` as close together as a spin can make it.
template <class Work>
void RunTogether(int count, Work work)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            ready += 1;
            while (ready.load() < count) { }
            work(i);
        });
    }
    for (std::thread& t : threads) t.join();
}

class Threads : public LinkedPluginTest { };

TEST_F(Threads, TwoFirstQueriesMakeOnePrototype)
{
    CFFGLPluginInfo record(&CreateSlowProbe, "TSLW", "Slow prototype", 2, 1, 1, 0, FF_EFFECT, "", "");
    host->Deinitialise();
    sSlowInstances = 0;
    uint32_t counts[2] = {0, 0};
    RunTogether(2, [&](int i) { counts[i] = host->NumParameters(); });
    EXPECT_EQ(sSlowInstances.load(), 1);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_NE(counts[0], FF_FAIL);
    host->Deinitialise();
}

TEST_F(Threads, InstanceFreeQueriesWhileTheRenderThreadWorks)
{
    // Three threads ask what hosts ask from their user-interface threads, with a handle
    // that is no instance too (it looks into the live set); the test's thread makes,
    // renders and deletes instances meanwhile. (A name stays valid until deinitialise,
    // so no thread deinitialises while names are read.) The handle is the address of a
    // local: a deleted instance's address may come back as the next instance's.
    int notAnInstance = 0;
    void* const notLive = &notAnInstance;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 3; ++t) {
        askers.emplace_back([&, t] {
            Host asker(*host);
            while (!done.load()) {
                if (asker.NumParameters() != 22u) wrong += 1;
                if (asker.ParameterName(5) != "Volume_3D") wrong += 1;
                if (asker.CallValue(FF_GET_PARAMETER, 0, notLive) != FF_FAIL) wrong += 1;
                if (!asker.CallForPointer(FF_GET_INFO, 0)) wrong += 1;
                if (t == 0 && !asker.Initialise()) wrong += 1;
            }
        });
    }
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    for (int cycle = 0; cycle < 6; ++cycle) {
        void* fx = host->Instantiate(480, 16);
        EXPECT_NE(fx, nullptr);
        if (!fx) continue;
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        EXPECT_EQ(host->Deinstantiate(fx), FF_SUCCESS);
    }
    done = true;
    for (std::thread& t : askers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Threads, TwoRenderThreadsShareThePool)
{
    // Each thread renders its own context at Render Scale 50 %, through the pool.
    std::atomic<int> failures{0};
    RunTogether(2, [&](int) {
        EglContext context;
        if (!context.create() || !context.makeCurrent()) {
            failures += 100;
            return;
        }
        {
            Host own(*host);
            HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
            HostFramebuffer output(64, 36);
            for (int cycle = 0; cycle < 3; ++cycle) {
                void* fx = own.Instantiate(480, 16);
                if (!fx) {
                    failures += 1;
                    continue;
                }
                own.SetParameter(fx, "Render_Scale", 3.0f);
                for (int frame = 0; frame < 3; ++frame)
                    if (own.Process(fx, input, output) != FF_SUCCESS) failures += 1;
                if (own.Deinstantiate(fx) != FF_SUCCESS) failures += 1;
            }
            if (glGetError() != GL_NO_ERROR) failures += 1;
        }
        context.destroy();
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fx::SharedTargetPoolSize(), 0u);
    ASSERT_TRUE(Context().makeCurrent());
}

} // namespace
