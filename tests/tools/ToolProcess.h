// Runs the real vivor_render (or vivor_live) program as a user would, with its output
// streams captured; and the ffmpeg command line, which makes clips with sound and tags
// for the tests.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tooltest {

struct ToolResult {
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;    // the signal that ended it, or 0
    std::string out;   // standard output
    std::string err;   // standard error
};

class ToolProcess {
public:
    // Starts `program` (vivor_render unless given) with `arguments`, reading `input` as its
    // standard input; `environment` entries ("NAME=value") are added to this process's
    // environment, in place of its own value of that name; it runs in `folder` when one
    // is given, else in this process's current folder.
    ToolProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                const std::string& program = "", const std::string& input = "/dev/null",
                const std::string& folder = "");
    // The same with another program, reading nothing.
    ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment)
        : ToolProcess(arguments, environment, program)
    { }
    ~ToolProcess();

    void Signal(int signalNumber) const;
    std::string ErrorSoFar() const; // its standard error while it runs
    ToolResult Wait();

private:
    pid_t mPid = -1;
    std::string mOutPath;
    std::string mErrPath;
};

// Starts the tool and waits for it.
ToolResult RunTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});
// `program` run in `folder`, so that bare file names are names in that folder.
ToolResult RunProgramIn(const std::string& folder, const std::string& program,
                        const std::vector<std::string>& arguments);

// Runs the ffmpeg command line with `arguments` after "-v error -y"; throws
// std::runtime_error with its message when it fails or is not installed.
void RunFfmpeg(const std::vector<std::string>& arguments);

// The bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// The files in `folder`, hidden ones included; empty when the folder does not exist.
std::vector<std::string> FilesIn(const std::string& folder);

// A new empty folder under the system's temporary folder.
std::string MakeTemporaryFolder();

} // namespace tooltest
