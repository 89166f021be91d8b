// The user-folder functions Linux and macOS share: the environment, the diagnostics
// folders and the POSIX file calls. Each system's documents folder is in
// UserFoldersLinux.cpp and UserFoldersMac.cpp.
#ifndef _WIN32

#include "platform/UserFolders.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace platform {

std::optional<std::string> GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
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

#endif // !_WIN32
