// Headless OpenGL 4.x core contexts on Mesa's surfaceless EGL platform (llvmpipe).
// Tests and tools use this in place of the host's window context.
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
    // error() says why when EGL or the driver refuse.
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

// Loads the GL entry points of this process once (GLEW). Needs a current context.
bool loadGlEntryPoints();

} // namespace testsupport
