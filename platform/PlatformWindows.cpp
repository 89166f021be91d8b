/*
 * Exposes the calling thread's current GL context, writes lines to the debugger and loads GLEW's
 * function pointers, a step that needs such a context.
 */
#ifdef _WIN32

#include "platform/Platform.h"

#include <GL/glew.h>

#include <cstdlib>
#include <mutex>
#include <windows.h>

namespace platform {

void* CurrentGLContext() { return reinterpret_cast<void*>(wglGetCurrentContext()); }

void DebuggerOutput(const std::string& message)
{
    OutputDebugStringA(message.c_str());
    if (message.empty() || message.back() != '\n') OutputDebugStringA("\n");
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
    // Only success is remembered: after a failure, or a call with no context current, the next
    // call tries again.
    loaded = glewInit() == GLEW_OK;
    return loaded;
}

bool HasEnvironmentVariable(const char* name) { return name && std::getenv(name) != nullptr; }

} // namespace platform

#endif
