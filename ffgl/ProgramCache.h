// Process-wide cache of linked GL programs, keyed by GL context and by the exact
// sources, so that every instance in a context links each distinct program once.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffglex {

class ProgramCache {
public:
    struct Entry {
        void* context = nullptr;
        std::string key;
        GLuint program = 0;
        int references = 1;
    };

    static ProgramCache& Instance();

    static std::string MakeKey(const std::string& vertex, const std::string& geometry, const std::string& fragment,
                               const std::vector<std::string>& varyings);

    // An entry of this context and key whose program GL still knows, with one more
    // reference; null when there is none.
    Entry* Acquire(void* context, const std::string& key);
    // Adds a freshly linked program with one reference.
    Entry* Insert(void* context, std::string key, GLuint program);
    // Drops one reference; the last one removes the entry and deletes its program.
    void Release(Entry* entry);

    size_t EntryCount() const;

private:
    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<Entry>> mEntries;
};

} // namespace ffglex
