/*
 * Keeps one replaceable table of functions for the clock, environment and files, and one shared
 * record of what was learned through them. The record caches answers from the table, so replacing
 * the table calls for a reset of the record, as ScopedHooks does at both ends of its life.
 */
#include "fx/diagnostics/DiagnosticsHooks.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace fx::diagnostics {

DiagnosticsHooks DefaultHooks()
{
    DiagnosticsHooks hooks;
    hooks.monotonicSeconds = [] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<double>(ns.count()) / 1e9;
    };
    hooks.getEnv = platform::GetEnv;
    hooks.documentsFolder = [] { return platform::DocumentsFolder(platform::GetEnv); };
    hooks.pathExists = platform::PathExists;
    hooks.appendToFile = platform::AppendToFile;
    hooks.localTimestamp = platform::LocalTimestamp;
    hooks.writeStderr = [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
    return hooks;
}

DiagnosticsHooks& Hooks()
{
    static DiagnosticsHooks hooks = DefaultHooks();
    return hooks;
}

SharedPerfState& SharedState()
{
    static SharedPerfState state;
    return state;
}

void ResetSharedState() { SharedState() = SharedPerfState{}; }

const std::vector<std::string>& CandidateFolders()
{
    SharedPerfState& shared = SharedState();
    if (shared.candidates.empty()) {
        DiagnosticsHooks& hooks = Hooks();
        // The flag marks the attempt, since an empty string also means a failed lookup and would
        // otherwise repeat it.
        if (!shared.documentsLooked) {
            shared.documents = hooks.documentsFolder();
            shared.documentsLooked = true;
        }
        shared.candidates = platform::DiagnosticsFolderCandidates(shared.documents, hooks.getEnv);
    }
    // This refers into the shared state, so a reset empties the list under a caller that still
    // holds it.
    return shared.candidates;
}

ScopedHooks::ScopedHooks(DiagnosticsHooks hooks) : mSaved(std::exchange(Hooks(), std::move(hooks)))
{
    ResetSharedState();
}

ScopedHooks::~ScopedHooks()
{
    // Nested scopes must end in reverse order, because each puts back the table it found.
    Hooks() = std::move(mSaved);
    ResetSharedState();
}

} // namespace fx::diagnostics
