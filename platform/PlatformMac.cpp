#ifdef __APPLE__

#include "platform/Platform.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <syslog.h>

// OpenGL.framework's CGL: the context current on this thread (a CGLContextObj), or
// null. Declared here rather than through <OpenGL/OpenGL.h>, which only Apple's SDK has.
extern "C" void* CGLGetCurrentContext(void);

namespace platform {

void* CurrentGLContext() { return CGLGetCurrentContext(); }

void DebuggerOutput(const std::string& message)
{
    // A debugger or a terminal that started the host shows standard error; a host
    // started from the Finder has none, so the line also goes to the system log
    // (Console.app, or `log stream --process <host>`).
    std::fputs(message.c_str(), stderr);
    if (message.empty() || message.back() != '\n') std::fputc('\n', stderr);
    syslog(LOG_NOTICE, "Vivor ERA: %s", message.c_str());
}

bool LoadGLEntryPoints()
{
    // Instances may be made on two threads at once; GLEW's pointers are loaded once.
    // GLEW finds them in OpenGL.framework by name (dlsym).
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static bool loaded = false;
    if (loaded) return true;
    if (!CurrentGLContext()) return false;
    glewExperimental = GL_TRUE;
    loaded = glewInit() == GLEW_OK;
    return loaded;
}

bool HasEnvironmentVariable(const char* name) { return name && std::getenv(name) != nullptr; }

} // namespace platform

#endif // __APPLE__
