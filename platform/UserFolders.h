// User folders, environment and small file operations used by the diagnostics.
// Every path is UTF-8. Windows bodies are in UserFoldersWindows.cpp; Linux and macOS
// share UserFoldersPosix.cpp and each has its own documents folder
// (UserFoldersLinux.cpp, UserFoldersMac.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Looks up an environment variable: its value, or nothing when it is absent.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment (values as the C runtime gives them).
std::optional<std::string> GetEnv(const char* name);

// The current user's documents folder without a trailing separator, or empty when
// it cannot be found. Windows asks the shell (SHGetFolderPathW, loaded at run time);
// Linux follows the XDG user directories: XDG_DOCUMENTS_DIR, then the user-dirs.dirs
// configuration, then $HOME/Documents. macOS: $HOME/Documents, the home folder taken
// from the user database when HOME is unset. `env` supplies the variables on Linux and
// macOS.
std::string DocumentsFolder(const EnvLookup& env);

// The folders in which the diagnostics look for "perf_on" and write "perf.log", in
// order of preference, each ending in a separator. Nothing is checked for existence
// or created; duplicates stay.
std::vector<std::string> DiagnosticsFolderCandidates(const std::string& documents, const EnvLookup& env);

// Whether a file or folder exists at the path.
bool PathExists(const std::string& path);

// Opens the file for appending in binary mode (creating the file, never a folder),
// writes the bytes and closes it. False when it could not be opened or written.
bool AppendToFile(const std::string& path, const std::string& bytes);

// The current local wall-clock time as "%Y-%m-%d %H:%M:%S".
std::string LocalTimestamp();

} // namespace platform
