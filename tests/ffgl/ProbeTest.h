// Fixture of the host-level tests: the probe effect served by the plugMain linked into
// the test program for the whole suite. Its body is chosen by the test before each
// instantiate, so tests can read uniforms back from a float framebuffer, make the
// compile fail, or count the linked programs.
#pragma once

#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "ProbeEffect.h"
#include "ffgl/CFFGLPluginInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace probe {

// Column 0: time, deltaTime, frame, bpm. Column 1: Probe_Option, Probe_Range and
// resolution. Column 2 onwards: phase.
constexpr char kUniformDumpBody[] = R"glsl(
void main()
{
    int column = int(gl_FragCoord.x);
    if (column == 0)
        fragColor = vec4(time, deltaTime, float(frame), bpm);
    else if (column == 1)
        fragColor = vec4(Probe_Option, Probe_Range, resolution.x, resolution.y);
    else
        fragColor = vec4(phase, 0.0, 0.0, 1.0);
}
)glsl";

// A constant, opaque colour: what the host must see whatever else happened.
constexpr char kConstantBody[] = R"glsl(
void main() { fragColor = vec4(0.25, 0.5, 0.75, 1.0); }
)glsl";

// The entry point written with two spaces is not renamed, so the assembled program
// has two main functions and cannot link.
constexpr char kTwoMainsBody[] = R"glsl(
void  main() { fragColor = vec4(1.0); }
)glsl";

// What the next constructed probe is built from.
struct Recipe {
    std::string body = kUniformDumpBody;
    bool enableState = false; // the body then needs fxState, or GL initialisation fails
};

inline Recipe& NextRecipe()
{
    static Recipe recipe;
    return recipe;
}

// The probe with two own parameters: an option with four labels (default "B") and a
// range 0 .. 6.
inline FFResult CreateProbe(CFFGLPlugin** instance)
{
    testsupport::ProbeConfig config;
    config.body = NextRecipe().body;
    config.state = NextRecipe().enableState;
    config.options = {{"Probe_Option", {"A", "B", "C", "D"}, 1}};
    config.params = {{"Probe_Range", 0.5f, 0.0f, 6.0f}};
    *instance = new testsupport::ProbeEffect(config);
    return FF_SUCCESS;
}

// Fixture: the linked plugMain serving ProbeEffect in place of the module's effect.
class ProbeTest : public testsupport::LinkedPluginTest {
protected:
    static void SetUpTestSuite()
    {
        sInfo = std::make_unique<CFFGLPluginInfo>(CreateProbe, "PRB1", "Probe", 2, 1, 1, 0, FF_EFFECT, "", "");
        SetUpTestSuiteWith(&plugMain);
    }

    static void TearDownTestSuite()
    {
        PluginTest::TearDownTestSuite();
        sInfo.reset();
    }

    void TearDown() override
    {
        PluginTest::TearDown();
        NextRecipe() = Recipe();
    }

    static constexpr int kWidth = 64;
    static constexpr int kHeight = 36;

    // A 30:1 stored viewport keeps the analysis field at its smallest, 480 x 16, so a
    // frame takes milliseconds on llvmpipe; the host framebuffer stays kWidth x kHeight.
    void* InstantiateFast() { return Instantiate(480, 16); }

    // One RGBA float texel of the output.
    using Texel = testsupport::Rgba;
    static Texel At(const std::vector<float>& pixels, int width, int x, int y)
    {
        return testsupport::At(pixels, width, x, y);
    }

    // Processes one frame into a float framebuffer and returns column `column` of row 0.
    Texel Frame(void* instance, int column)
    {
        testsupport::HostFramebuffer output(kWidth, kHeight, true);
        output.Clear(-1, -1, -1, -1);
        EXPECT_EQ(host->Process(instance, input(), output), FF_SUCCESS);
        return At(output.ReadFloat(), kWidth, column, 0);
    }

    const testsupport::HostTexture& input()
    {
        if (!mInput.id) mInput = testsupport::HostTexture::Rgba8Solid(kWidth, kHeight, 40, 80, 120, 255);
        return mInput;
    }

private:
    static inline std::unique_ptr<CFFGLPluginInfo> sInfo;
    testsupport::HostTexture mInput;
};

} // namespace probe
