// Fixture: the plugin's objects linked into the test program and driven through its own
// plugMain, so that a test can register an effect of its own over the module's one.
#pragma once

#include "PluginTest.h"
#include "ffgl/EntryPoint.h"

namespace testsupport {

class LinkedPluginTest : public PluginTest {
protected:
    static void SetUpTestSuite() { SetUpTestSuiteWith(&plugMain); }
};

} // namespace testsupport
