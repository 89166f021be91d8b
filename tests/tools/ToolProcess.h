// Runs the real vivor_render (or vivor_live) program as a user would, with its output
// streams captured.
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
    // Starts vivor_render with `arguments`; `environment` entries ("NAME=value") are added
    // to this process's environment, in place of its own value of that name.
    ToolProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
    // The same with another program.
    ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment);
    ~ToolProcess();

    void Signal(int signalNumber) const;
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

// The files in `folder`, hidden ones included; empty when the folder does not exist.
std::vector<std::string> FilesIn(const std::string& folder);

// A new empty folder under the system's temporary folder.
std::string MakeTemporaryFolder();

} // namespace tooltest
