// The macOS documents folder: the home folder's Documents (a sandboxed host's HOME is its
// container, whose Documents the host may write). The rest is in UserFoldersPosix.cpp.
#ifdef __APPLE__

#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// The home folder from the user database, for a host started without HOME.
std::string homeFromUserDatabase()
{
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

} // namespace

std::string DocumentsFolder(const EnvLookup& env)
{
    std::string home = env("HOME").value_or("");
    if (home.empty()) home = homeFromUserDatabase();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty()) return {};
    return home + "/Documents";
}

} // namespace platform

#endif // __APPLE__
