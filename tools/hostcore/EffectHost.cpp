/*
 * Takes one module instance through its life under a host: the constructor loads and initialises,
 * Instantiate creates the instance and its buffers, and each frame goes through Upload, Process
 * and ReadBack. That order matters, because the frame calls dereference buffers that do not exist
 * before Instantiate. A refused resize, parameter or render becomes a thrown Failure.
 */
#include "EffectHost.h"

#include "ToolError.h"

#include <cmath>

namespace render {

EffectHost::EffectHost(const std::string& modulePath, Context context)
{
    if (context == Context::Current) {
        // The caller's context must already be current here; mContext is then never created. In
        // the headless branch each step needs the one before it, and the chain stops at the first
        // that fails.
        if (!testsupport::loadGlEntryPoints()) throw Failure("cannot load the OpenGL functions of the window's context");
    } else if (!mContext.create() || !mContext.makeCurrent() || !testsupport::loadGlEntryPoints()) {
        throw Failure("no headless OpenGL 4.1 context (" + mContext.error() +
                      "); install Mesa's EGL and GL drivers with bash scripts/setup.sh");
    }
    std::string error;
    testsupport::PlugMainFn plugMain = testsupport::PluginModule::Load(modulePath, &error);
    if (!plugMain)
        throw Failure("cannot load the module: " + error +
                      "; build it (cmake --build build --target VivorERA) or give its path with --module");
    mHost = std::make_unique<testsupport::Host>(plugMain);
    mInitialised = mHost->Initialise();
    if (!mInitialised) throw Failure("the module refused the host's initialise call");
}

EffectHost::~EffectHost()
{
    // Teardown runs backwards: buffers, instance, then the module itself. mContext is declared
    // first and so is destroyed last, after everything that depends on it.
    mInput.reset();
    mOutput.reset();
    if (mInstance) mHost->Deinstantiate(mInstance);
    if (mInitialised) mHost->Deinitialise();
}

void EffectHost::Instantiate(Size size)
{
    mInstance = mHost->Instantiate(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
    if (!mInstance)
        throw Failure("the module could not create an instance at " + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + " (its shaders did not compile on this GL)");
    // Read only now because display names are asked of a live instance.
    mTable = tools::ReadParameterTable(*mHost, mInstance);
    mInput = std::make_unique<testsupport::HostTexture>(
        testsupport::HostTexture::Rgba8(size.width, size.height, nullptr));
    mOutput = std::make_unique<testsupport::HostFramebuffer>(size.width, size.height);
}

void EffectHost::Resize(Size size)
{
    // The module is asked before the buffers are replaced, so after a refusal the old texture and
    // framebuffer are still in place.
    if (mHost->Resize(mInstance, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)) != FF_SUCCESS)
        throw Failure("the module refused the output size " + std::to_string(size.width) + "x" +
                      std::to_string(size.height));
    mInput = std::make_unique<testsupport::HostTexture>(
        testsupport::HostTexture::Rgba8(size.width, size.height, nullptr));
    mOutput = std::make_unique<testsupport::HostFramebuffer>(size.width, size.height);
}

void EffectHost::SetParameter(uint32_t index, float value)
{
    if (mHost->SetParameter(mInstance, index, value) != FF_SUCCESS)
        throw Failure("the module refused the value " + tools::FormatValue(value) + " for parameter " +
                      std::to_string(index));
}

// Only a pointer is passed, so the picture must have the size last given to Instantiate or Resize.
void EffectHost::Upload(const Picture& premultiplied) { mInput->Upload(premultiplied.rgba.data()); }

void EffectHost::Process(double seconds, double bpm)
{
    mHost->SetTime(mInstance, seconds);
    // The module gets the position within the bar, from 0 up to 1: 3 s at 120 bpm is 1.5 bars, so
    // 0.5 is sent.
    const double bars = seconds * bpm / 240.0; // four beats to the bar
    mHost->SetBeat(mInstance, static_cast<float>(bpm), static_cast<float>(bars - std::floor(bars)));
    mOutput->Clear(0, 0, 0, 0);
    if (mHost->Process(mInstance, *mInput, *mOutput) != FF_SUCCESS)
        throw Failure("the module refused to render the frame at " + tools::FormatValue(static_cast<float>(seconds)) +
                      " s");
}

void EffectHost::ReadBack(Picture& premultiplied) const
{
    premultiplied.width = mOutput->width;
    premultiplied.height = mOutput->height;
    premultiplied.rgba = mOutput->ReadRgba8();
}

} // namespace render
