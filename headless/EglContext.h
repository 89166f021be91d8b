// Headless OpenGL 4.x core contexts on Mesa's surfaceless EGL platform (llvmpipe, or
// the driver VIVOR_GL_DRIVER names). Tests and tools use this in place of the host's
// window context.
#pragma once

#include <string>

namespace testsupport {

class EglContext {
public:
    EglContext() = default;
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Creates a core-profile context (4.5 down to 4.1) with no surface. False and
    // error() says why when EGL or the driver refuse, or when VIVOR_GL_DRIVER asks for
    // a driver (llvmpipe, softpipe or zink) that is not the one the context runs on:
    // Mesa falls back to llvmpipe where the one asked for is missing.
    bool create();
    bool makeCurrent();
    static void releaseCurrent();
    void destroy();

    explicit operator bool() const { return mContext != nullptr; }
    void* handle() const { return mContext; }
    const std::string& error() const { return mError; }

private:
    void* mDisplay = nullptr;
    void* mContext = nullptr;
    std::string mError;
};

// The Mesa driver VIVOR_GL_DRIVER asks for (selected before the first EGL call and
// checked on every new context), or null when it is not set.
const char* RequestedGlDriver();

// Loads the GL entry points of this process once (GLEW). Needs a current context.
bool loadGlEntryPoints();

} // namespace testsupport
