// How the render tool fails: one line for the user and the exit code, 2 for a command
// line that cannot work, 1 for anything that went wrong while doing what it asked.
#pragma once

#include <stdexcept>
#include <string>

namespace render {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class ToolError : public std::runtime_error {
public:
    ToolError(int exitCode, const std::string& message) : std::runtime_error(message), mExitCode(exitCode) { }
    int exitCode() const { return mExitCode; }

private:
    int mExitCode;
};

// A Ctrl-C or a termination request: the run stops and leaves nothing behind.
class Interrupted : public ToolError {
public:
    explicit Interrupted(int signalNumber)
        : ToolError(kExitFailure, "interrupted; no output was written"), mSignal(signalNumber)
    { }
    int signalNumber() const { return mSignal; }

private:
    int mSignal;
};

inline ToolError UsageError(const std::string& message) { return ToolError(kExitUsage, message); }
inline ToolError Failure(const std::string& message) { return ToolError(kExitFailure, message); }

} // namespace render
