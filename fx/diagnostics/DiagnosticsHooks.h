// The outside world as the diagnostics see it: clock, environment, files, standard
// error. Bound to the platform layer by default; tests install fakes so that time
// and the environment are theirs. Also holds the process-wide state shared by every
// performance log (candidate folders, documents lookup, enable state).
#pragma once

#include "platform/UserFolders.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fx::diagnostics {

struct DiagnosticsHooks {
    std::function<double()> monotonicSeconds;     // steady clock, seconds
    platform::EnvLookup getEnv;                   // environment variable or nothing
    std::function<std::string()> documentsFolder; // the shell / XDG lookup
    std::function<bool(const std::string& path)> pathExists;
    std::function<bool(const std::string& path, const std::string& bytes)> appendToFile;
    std::function<std::string()> localTimestamp; // "%Y-%m-%d %H:%M:%S"
    std::function<void(const std::string& text)> writeStderr;
};

// Hooks bound to the platform layer and the C++ runtime.
DiagnosticsHooks DefaultHooks();

// The hooks in use (the defaults until something is installed).
DiagnosticsHooks& Hooks();

// Process-wide state shared by every performance log.
struct SharedPerfState {
    bool documentsLooked = false;        // the documents lookup has been attempted
    std::string documents;               // its answer, empty when it failed
    std::vector<std::string> candidates; // candidate folders, each ending in a separator
    bool enabled = false;                // FX_PERF present or a "perf_on" marker found
    std::string folder;                  // where "perf.log" goes
    double nextRefresh = 0.0;            // steady-clock time of the next refresh
};

SharedPerfState& SharedState();

// Forgets the shared state, as at process start (documents lookup included).
void ResetSharedState();

// The candidate folders: the documents lookup happens once per process; the list is
// built on first use and built again while it is empty.
const std::vector<std::string>& CandidateFolders();

// Installs hooks for the lifetime of the object and starts from fresh shared state;
// restores the previous hooks and resets the shared state again when it ends.
class ScopedHooks {
public:
    explicit ScopedHooks(DiagnosticsHooks hooks);
    ~ScopedHooks();
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

private:
    DiagnosticsHooks mSaved;
};

} // namespace fx::diagnostics
