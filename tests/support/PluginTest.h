// Test fixture: a headless GL context and a host driving the built module through
// plugMain. One module and one context per test program; each test makes its own
// instances and leaves none behind.
#pragma once

#include "EglContext.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace testsupport {

class PluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpTestSuiteWith(nullptr); }

    // With a plugMain linked into the test program (for test-only effects registered by
    // the test), or null for the built module file loaded with dlopen.
    static void SetUpTestSuiteWith(PlugMainFn linkedPlugMain)
    {
        sContext = std::make_unique<EglContext>();
        if (!sContext->create()) {
            sSkipReason = "no headless GL context: " + sContext->error();
            return;
        }
        sContext->makeCurrent();
        loadGlEntryPoints();
        if (linkedPlugMain) {
            sPlugMain = linkedPlugMain;
            return;
        }
        std::string error;
        sPlugMain = PluginModule::Load(std::string(), &error);
        if (!sPlugMain) sSkipReason = "module not loadable: " + error;
    }

    static void TearDownTestSuite()
    {
        if (sPlugMain) Host(sPlugMain).Deinitialise();
        sContext.reset();
    }

    void SetUp() override
    {
        // CI always has llvmpipe, and a run on a driver asked for by name must not pass
        // without it: there a missing context is a failure, not a skip.
        if (!sSkipReason.empty() && (std::getenv("CI") || RequestedGlDriver())) FAIL() << sSkipReason;
        if (!sSkipReason.empty()) GTEST_SKIP() << sSkipReason;
        sContext->makeCurrent();
        host = std::make_unique<Host>(sPlugMain);
        ASSERT_TRUE(host->Initialise());
    }

    // An instance that is deinstantiated when the test ends.
    void* Instantiate(uint32_t width, uint32_t height)
    {
        void* instance = host->Instantiate(width, height);
        if (instance) mInstances.push_back(instance);
        return instance;
    }

    void Deinstantiate(void* instance)
    {
        for (auto it = mInstances.begin(); it != mInstances.end(); ++it) {
            if (*it == instance) {
                mInstances.erase(it);
                break;
            }
        }
        EXPECT_EQ(host->Deinstantiate(instance), FF_SUCCESS);
    }

    void TearDown() override
    {
        for (void* instance : mInstances) host->Deinstantiate(instance);
        mInstances.clear();
    }

    static EglContext& Context() { return *sContext; }

    std::unique_ptr<Host> host;

private:
    std::vector<void*> mInstances;
    static inline std::unique_ptr<EglContext> sContext;
    static inline PlugMainFn sPlugMain = nullptr;
    static inline std::string sSkipReason;
};

} // namespace testsupport
