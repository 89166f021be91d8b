// The Linux documents folder: the XDG user directories. The rest is in UserFoldersPosix.cpp.
#if !defined(_WIN32) && !defined(__APPLE__)

#include "platform/UserFolders.h"

#include <fstream>

namespace platform {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Reads XDG_DOCUMENTS_DIR from an xdg-user-dirs file: lines of the form
// XDG_DOCUMENTS_DIR="$HOME/Documents", the value either absolute or relative to $HOME.
std::string documentsFromUserDirs(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    std::string found;
    static const std::string kKey = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line.compare(start, kKey.size(), kKey) != 0) continue;
        std::string value = line.substr(start + kKey.size());
        const size_t end = value.find_last_not_of(" \t\r");
        value = end == std::string::npos ? std::string() : value.substr(0, end + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        found = value; // the last assignment wins, as when the file is sourced
    }
    return found;
}

} // namespace

std::string DocumentsFolder(const EnvLookup& env)
{
    if (const auto dir = env("XDG_DOCUMENTS_DIR"); dir && !dir->empty()) return withoutTrailingSlashes(*dir);

    const auto home = env("HOME");
    std::string configHome;
    if (const auto config = env("XDG_CONFIG_HOME"); config && !config->empty())
        configHome = *config;
    else if (home)
        configHome = *home + "/.config";
    if (!configHome.empty()) {
        const std::string fromFile = documentsFromUserDirs(configHome + "/user-dirs.dirs", home.value_or(""));
        if (!fromFile.empty()) return withoutTrailingSlashes(fromFile);
    }

    if (home) return *home + "/Documents";
    return {};
}

} // namespace platform

#endif // !_WIN32 && !__APPLE__
