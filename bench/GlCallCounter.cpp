/*
 * Keeps running totals of GL calls in three classes and passes each call on to the real function
 * with its arguments unchanged. Calls made through GLEW's pointers are counted only once
 * InstallGlCallCounter has swapped those pointers, while the functions defined at the end count
 * from program start. Both routes add to the same totals, which are never reset, so a caller
 * measures a stretch of work by reading GlCalls before and after it and subtracting.
 */
#include "GlCallCounter.h"

#include <GL/glew.h>

#include <dlfcn.h>

namespace bench {
namespace {

// Plain integers without a lock or atomics, so the counts hold only while GL calls come from one
// thread at a time.
GlCallCounts sCounts;

// [SECTION] Forwarders for GLEW's pointers (GL 1.2 and later)
#define FORWARD(counter, pfn, glewName, params, args)                                                                  \
    pfn original_##glewName = nullptr;                                                                                 \
    void GLAPIENTRY counting_##glewName params                                                                         \
    {                                                                                                                  \
        ++sCounts.counter;                                                                                             \
        original_##glewName args;                                                                                      \
    }

// The counters measure calls, not names: GenBuffers with n = 8 adds 1. FORWARD emits no return
// statement, so it only fits functions returning void; those with a result are written out below.
FORWARD(objectsCreated, PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, (GLsizei n, GLuint* ids), (n, ids))
FORWARD(objectsCreated, PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, (GLsizei n, GLuint* ids), (n, ids))
FORWARD(objectsCreated, PFNGLGENBUFFERSPROC, GenBuffers, (GLsizei n, GLuint* ids), (n, ids))
FORWARD(objectsCreated, PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, (GLsizei n, GLuint* ids), (n, ids))
FORWARD(objectsCreated, PFNGLGENQUERIESPROC, GenQueries, (GLsizei n, GLuint* ids), (n, ids))
FORWARD(readbacks, PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData,
        (GLenum target, GLintptr offset, GLsizeiptr size, void* data), (target, offset, size, data))
FORWARD(readbacks, PFNGLGETQUERYOBJECTUI64VPROC, GetQueryObjectui64v, (GLuint id, GLenum name, GLuint64* value),
        (id, name, value))
FORWARD(readbacks, PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv, (GLuint id, GLenum name, GLuint* value),
        (id, name, value))
#undef FORWARD

PFNGLCREATEPROGRAMPROC original_CreateProgram = nullptr;
GLuint GLAPIENTRY counting_CreateProgram()
{
    ++sCounts.objectsCreated;
    return original_CreateProgram();
}

PFNGLCREATESHADERPROC original_CreateShader = nullptr;
GLuint GLAPIENTRY counting_CreateShader(GLenum type)
{
    ++sCounts.objectsCreated;
    return original_CreateShader(type);
}

PFNGLGETUNIFORMLOCATIONPROC original_GetUniformLocation = nullptr;
GLint GLAPIENTRY counting_GetUniformLocation(GLuint program, const GLchar* name)
{
    ++sCounts.uniformLookups;
    return original_GetUniformLocation(program, name);
}

PFNGLMAPBUFFERRANGEPROC original_MapBufferRange = nullptr;
// The access flags are not looked at, so a map for writing raises readbacks too.
void* GLAPIENTRY counting_MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    ++sCounts.readbacks;
    return original_MapBufferRange(target, offset, length, access);
}

template <class Fn>
Fn nextSymbol(const char* name)
{
    // RTLD_NEXT starts the search after the object holding this code. A search from the start
    // could find the definitions below again, and they would call themselves without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

void InstallGlCallCounter()
{
    // The frame benchmark calls this once per run. A second swap would save the counting
    // forwarders as the originals, and each would then recurse into itself.
    if (original_GetUniformLocation) return;
// The save must precede the overwrite, as the forwarder calls whatever was saved.
#define SWAP(glewName)                                                                                                 \
    original_##glewName = __glew##glewName;                                                                            \
    __glew##glewName = counting_##glewName;
    SWAP(GenFramebuffers)
    SWAP(GenRenderbuffers)
    SWAP(GenBuffers)
    SWAP(GenVertexArrays)
    SWAP(GenQueries)
    SWAP(GetBufferSubData)
    SWAP(GetQueryObjectui64v)
    SWAP(GetQueryObjectuiv)
    SWAP(CreateProgram)
    SWAP(CreateShader)
    SWAP(GetUniformLocation)
    SWAP(MapBufferRange)
#undef SWAP
}

// Returns a copy, so an earlier snapshot stays fixed while counting goes on.
GlCallCounts GlCalls() { return sCounts; }

} // namespace bench

// [SECTION] GL 1.x functions linked directly: this program's definitions interpose
// libGL's for every caller in the program, and forward to it.
extern "C" {

void glGenTextures(GLsizei n, GLuint* textures)
{
    // Looked up once, on the first call, and kept for later ones.
    static auto real = bench::nextSymbol<void (*)(GLsizei, GLuint*)>("glGenTextures");
    ++bench::sCounts.objectsCreated;
    real(n, textures);
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    static auto real = bench::nextSymbol<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(
        "glReadPixels");
    ++bench::sCounts.readbacks;
    real(x, y, width, height, format, type, pixels);
}

void glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels)
{
    static auto real = bench::nextSymbol<void (*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage");
    ++bench::sCounts.readbacks;
    real(target, level, format, type, pixels);
}

// The frame benchmark's own glFinish after each timed frame falls outside its two snapshots, so
// only one issued during host.Process shows in the per-frame figures.
void glFinish()
{
    static auto real = bench::nextSymbol<void (*)()>("glFinish");
    ++bench::sCounts.readbacks; // a full stall counts like a readback
    real();
}

} // extern "C"
