// The host side of a render: a headless GL context (or the caller's, for a window), the
// module loaded through its entry point, one instance at the output size, and the texture
// and framebuffer a host hands it.
#pragma once

#include "EglContext.h"
#include "Picture.h"
#include "TestHost.h"
#include "common/ParameterTable.h"

#include <memory>
#include <string>

namespace render {

class EffectHost {
public:
    enum class Context { Headless, Current };

    // Makes a headless GL context current, or uses the one current on this thread (a
    // window's), and loads the module (`modulePath` empty: the one this build made).
    // Throws a failure that says what to do.
    explicit EffectHost(const std::string& modulePath, Context context = Context::Headless);
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    // Creates the instance and the host's texture and framebuffer. Throws a failure.
    void Instantiate(Size size);
    // A new output size: the instance is told as a host tells it, and the host's texture
    // and framebuffer are made anew at that size. Throws a failure.
    void Resize(Size size);
    const tools::ParameterTable& Parameters() const { return mTable; }
    void SetParameter(uint32_t index, float value); // throws when the module refuses

    // One frame as a host sends it: the picture into the input texture, host time, beat
    // info, then the process call into the cleared framebuffer. Throws when refused.
    void Upload(const Picture& premultiplied);
    void Process(double seconds, double bpm);
    void ReadBack(Picture& premultiplied) const; // rows bottom to top

    const testsupport::HostTexture& InputTexture() const { return *mInput; }
    const testsupport::HostFramebuffer& OutputFramebuffer() const { return *mOutput; }

private:
    testsupport::EglContext mContext;
    std::unique_ptr<testsupport::Host> mHost;
    void* mInstance = nullptr;
    bool mInitialised = false;
    tools::ParameterTable mTable;
    std::unique_ptr<testsupport::HostTexture> mInput;
    std::unique_ptr<testsupport::HostFramebuffer> mOutput;
};

} // namespace render
