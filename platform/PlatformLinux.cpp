#if !defined(_WIN32) && !defined(__APPLE__)

#include "platform/Platform.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <EGL/egl.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

void* CurrentGLContext()
{
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
    return reinterpret_cast<void*>(glXGetCurrentContext());
}

void DebuggerOutput(const std::string& message)
{
    std::fputs(message.c_str(), stderr);
    if (message.empty() || message.back() != '\n') std::fputc('\n', stderr);
}

bool LoadGLEntryPoints()
{
    // Instances may be made on two threads at once; GLEW's pointers are loaded once.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static bool loaded = false;
    if (loaded) return true;
    if (!CurrentGLContext()) return false;
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Debian's GLEW is built for GLX: with an EGL context it loads every core entry
    // point first and only then fails to find a GLX display. The GL functions are
    // usable, so that one answer counts as success; any other failure does not.
    loaded = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
    return loaded;
}

bool HasEnvironmentVariable(const char* name) { return name && std::getenv(name) != nullptr; }

} // namespace platform

#endif
