/*
 * Shares linked programs by counting references. A caller tries Acquire with a key from MakeKey
 * and, on null, links the program itself and hands it to Insert; either way the entry takes one
 * Release. One mutex guards the list and the counts.
 */
#include "ffgl/ProgramCache.h"

#include "ffgl/ContextRelease.h"

#include <algorithm>

namespace ffglex {

ProgramCache& ProgramCache::Instance()
{
    static ProgramCache cache;
    return cache;
}

// The control bytes mark where each part ends: without them vertex "ab" with geometry "c" would
// give the same key as "a" with "bc".
std::string ProgramCache::MakeKey(const std::string& vertex, const std::string& geometry, const std::string& fragment,
                                  const std::vector<std::string>& varyings)
{
    std::string key;
    key.reserve(vertex.size() + geometry.size() + fragment.size() + 8);
    key += vertex;
    key += '\x01';
    key += geometry;
    key += '\x01';
    key += fragment;
    key += '\x01';
    for (const std::string& v : varyings) {
        key += v;
        key += '\x02';
    }
    return key;
}

ProgramCache::Entry* ProgramCache::Acquire(void* context, const std::string& key)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& entry : mEntries) {
        // glIsProgram asks the current context, so `context` must be current here. An entry whose
        // program is gone is passed over but stays in the list.
        if (entry->context == context && entry->key == key && glIsProgram(entry->program)) {
            ++entry->references;
            return entry.get();
        }
    }
    return nullptr;
}

// Does not look for an equal key. The returned pointer survives growth of the list, since the
// vector moves only the owning pointers.
ProgramCache::Entry* ProgramCache::Insert(void* context, std::string key, GLuint program)
{
    auto entry = std::make_unique<Entry>();
    entry->context = context;
    entry->key = std::move(key);
    entry->program = program;
    entry->references = 1;
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.push_back(std::move(entry));
    return mEntries.back().get();
}

void ProgramCache::Release(Entry* entry)
{
    if (!entry) return;
    // Keeps the entry alive beyond the lock, so the GL deletion can read its fields without
    // blocking other callers.
    std::unique_ptr<Entry> removed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (--entry->references > 0) return;
        auto it = std::find_if(mEntries.begin(), mEntries.end(),
                               [entry](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
        if (it == mEntries.end()) return;
        removed = std::move(*it);
        mEntries.erase(it);
    }
    // Deleted in its own context only: with another one current the same name may be
    // somebody else's program.
    ReleaseInContext(removed->context, GlKind::Program, removed->program);
}

size_t ProgramCache::EntryCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}

} // namespace ffglex
