#include "fx/SharedTargetPool.h"

#include "platform/Platform.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace fx {
namespace {

// Instances in contexts of different threads use the pool at the same time.
std::mutex& poolMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Created on first use and never destroyed, so no GL call can happen at process exit.
std::vector<SharedTargetEntry*>& pool()
{
    static auto* entries = new std::vector<SharedTargetEntry*>();
    return *entries;
}

bool matches(const SharedTargetEntry* e, void* context, int width, int height)
{
    return e->context == context && e->width == width && e->height == height && e->format == GL_RGBA8 &&
        e->target.Exists();
}

// Both with the pool's lock held.
void releaseLocked(SharedTargetHolder& holder)
{
    SharedTargetEntry* entry = holder;
    holder = nullptr;
    if (!entry || --entry->references > 0) return;
    auto& entries = pool();
    auto it = std::find(entries.begin(), entries.end(), entry);
    if (it != entries.end()) entries.erase(it);
    entry->target.Release(); // in the entry's own context, now or when it is next current
    delete entry;
}

bool acquireLocked(SharedTargetHolder& holder, int width, int height)
{
    void* context = platform::CurrentGLContext();
    if (holder && matches(holder, context, width, height)) return true;
    releaseLocked(holder);

    for (SharedTargetEntry* e : pool()) {
        if (matches(e, context, width, height)) {
            ++e->references;
            holder = e;
            return true;
        }
    }
    auto* entry = new SharedTargetEntry();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    if (!entry->target.Create(width, height, GL_RGBA8, "shared output")) {
        delete entry;
        return false;
    }
    pool().push_back(entry);
    holder = entry;
    return true;
}

} // namespace

bool AcquireSharedTarget(SharedTargetHolder& holder, int width, int height)
{
    std::lock_guard<std::mutex> lock(poolMutex());
    return acquireLocked(holder, width, height);
}

void ReleaseSharedTarget(SharedTargetHolder& holder)
{
    std::lock_guard<std::mutex> lock(poolMutex());
    releaseLocked(holder);
}

size_t SharedTargetPoolSize()
{
    std::lock_guard<std::mutex> lock(poolMutex());
    return pool().size();
}

} // namespace fx
