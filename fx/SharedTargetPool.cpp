#include "fx/SharedTargetPool.h"

#include "platform/Platform.h"

#include <algorithm>
#include <vector>

namespace fx {
namespace {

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

} // namespace

bool AcquireSharedTarget(SharedTargetHolder& holder, int width, int height)
{
    void* context = platform::CurrentGLContext();
    if (holder && matches(holder, context, width, height)) return true;
    ReleaseSharedTarget(holder);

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

void ReleaseSharedTarget(SharedTargetHolder& holder)
{
    SharedTargetEntry* entry = holder;
    holder = nullptr;
    if (!entry || --entry->references > 0) return;
    auto& entries = pool();
    auto it = std::find(entries.begin(), entries.end(), entry);
    if (it != entries.end()) entries.erase(it);
    // GL names belong to their context; with another one current they cannot be deleted.
    if (platform::CurrentGLContext() == entry->context)
        entry->target.Release();
    else
        entry->target.Abandon();
    delete entry;
}

size_t SharedTargetPoolSize() { return pool().size(); }

} // namespace fx
