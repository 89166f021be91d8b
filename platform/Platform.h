// The few operating-system calls the plugin needs, each behind one function with a
// Windows body (PlatformWindows.cpp), a Linux body (PlatformLinux.cpp) and a macOS body
// (PlatformMac.cpp).
#pragma once

#include <string>

namespace platform {

// Key of the per-context caches: the GL context current on this thread, or null.
// Windows: wglGetCurrentContext. Linux: the current EGL context, else the current GLX one.
// macOS: CGLGetCurrentContext.
void* CurrentGLContext();

// Writes a message where a developer's debugger sees it: OutputDebugStringA on
// Windows, the standard error stream on Linux, standard error and the system log on macOS.
void DebuggerOutput(const std::string& message);

// Loads the OpenGL entry points through GLEW, once per process. Needs a current
// context; a failure is retried at the next call.
bool LoadGLEntryPoints();

// Whether the environment variable exists (any value, the empty one included).
bool HasEnvironmentVariable(const char* name);

} // namespace platform
