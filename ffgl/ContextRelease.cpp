/*
 * Deletes GL objects at once or queues them until their own context is current. ReleaseInContext
 * makes that choice, and ReleaseKeptForCurrentContext later empties the queue for one context. The
 * queue is shared by the whole process and guarded by a mutex, with an atomic count beside it for
 * a cheap check.
 */
#include "ffgl/ContextRelease.h"

#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ffglex {
namespace {

struct KeptName {
    void* context;
    GlKind kind;
    GLuint name;
};

struct KeptNames {
    std::mutex mutex;
    std::vector<KeptName> names;
    std::atomic<size_t> count{0}; // names.size(), readable without the lock
};

// Never destroyed, so that no release can meet a destroyed list at process exit.
KeptNames& kept()
{
    static auto* list = new KeptNames();
    return *list;
}

void deleteNow(GlKind kind, GLuint name)
{
    switch (kind) {
    case GlKind::Texture:
        glDeleteTextures(1, &name);
        break;
    case GlKind::Framebuffer:
        glDeleteFramebuffers(1, &name);
        break;
    case GlKind::Buffer:
        glDeleteBuffers(1, &name);
        break;
    case GlKind::VertexArray:
        glDeleteVertexArrays(1, &name);
        break;
    case GlKind::Program:
        // Deleting an unknown program or shader name raises a GL error, whereas the other delete
        // calls silently ignore unknown names.
        if (glIsProgram(name)) glDeleteProgram(name);
        break;
    case GlKind::Shader:
        if (glIsShader(name)) glDeleteShader(name);
        break;
    case GlKind::Query:
        glDeleteQueries(1, &name);
        break;
    }
}

} // namespace

void ReleaseInContext(void* context, GlKind kind, GLuint name)
{
    if (name == 0) return;
    if (context && context == platform::CurrentGLContext()) {
        deleteNow(kind, name);
        return;
    }
    if (!context) return; // made without a context: nothing that could be deleted
    KeptNames& list = kept();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.names.push_back({context, kind, name});
    // Updated under the lock, so the count matches the list again before another thread can change
    // it.
    list.count = list.names.size();
}

void ReleaseKeptForCurrentContext()
{
    KeptNames& list = kept();
    // Skips the lock and the context query in the common empty case. A name queued at this very
    // moment waits for the next call.
    if (list.count.load() == 0) return;
    void* context = platform::CurrentGLContext();
    if (!context) return;
    std::vector<KeptName> mine;
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        // Moves this context's names to the end: owners A, B, A, C with A current become B, C, A,
        // A, and the last two are taken.
        auto firstMine = std::stable_partition(list.names.begin(), list.names.end(),
                                               [context](const KeptName& k) { return k.context != context; });
        mine.assign(firstMine, list.names.end());
        list.names.erase(firstMine, list.names.end());
        list.count = list.names.size();
    }
    // The names are already off the shared list and the lock is released, so slow GL calls do not
    // hold up other threads.
    for (const KeptName& k : mine) deleteNow(k.kind, k.name);
}

size_t KeptNameCount() { return kept().count.load(); }

} // namespace ffglex
