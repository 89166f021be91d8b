// macOS bodies of the user-folder functions: the home folder's Documents (a sandboxed
// host's HOME is its container, whose Documents the host may write), POSIX file calls.
#ifdef __APPLE__

#include "platform/UserFolders.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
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

std::optional<std::string> GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string DocumentsFolder(const EnvLookup& env)
{
    std::string home = env("HOME").value_or("");
    if (home.empty()) home = homeFromUserDatabase();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty()) return {};
    return home + "/Documents";
}

std::vector<std::string> DiagnosticsFolderCandidates(const std::string& documents, const EnvLookup& env)
{
    std::vector<std::string> candidates;
    if (!documents.empty()) candidates.push_back(documents + "/VexaFX/");
    if (const auto home = env("HOME")) candidates.push_back(*home + "/Documents/VexaFX/");
    return candidates;
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool AppendToFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string LocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

} // namespace platform

#endif // __APPLE__
