/*
 * Starts a child program with its standard output and error sent to files in a fresh temporary
 * folder, then hands back their text with the exit status. The constructor spawns the child,
 * Wait() reaps it, reads both files and deletes the folder, and the destructor does the killing
 * and cleaning up when Wait() was not called. The free functions wrap this start-then-wait
 * sequence for common cases, and mPid tells whether a child is still owned.
 */
#include "ToolProcess.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tooltest {
namespace {

std::string readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string, the same result as an empty file.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

std::string MakeTemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp() then overwrites the six X's in place,
    // so `pattern` itself becomes the new folder's path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vivor_render_test_XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

ToolProcess::ToolProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         const std::string& program, const std::string& input, const std::string& folder)
{
    const std::string streams = MakeTemporaryFolder();
    mOutPath = streams + "/stdout";
    mErrPath = streams + "/stderr";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    // Files, unlike pipes, cannot fill up and block the child while nobody reads, and they let
    // ErrorSoFar() look at the text mid-run.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, mOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, mErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so a relative `input` is opened from this process's
    // folder, before the child changes to its own.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&files, folder.c_str());

    std::vector<std::string> argv = {program.empty() ? VIVOR_RENDER_PATH : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp;
    const auto given = [&](const std::string& entry) { // a name `environment` sets anew
        // The name keeps its "=", so "PATH=/bin" is compared as "PATH=" and an entry such as
        // "PATH_X=1" does not count as a match.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& e : environment)
            if (e.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** entry = environ; *entry; ++entry)
        if (!given(*entry)) envp.emplace_back(*entry);
    envp.insert(envp.end(), environment.begin(), environment.end());
    // The lists borrow the strings' own buffers, hence the reference parameter: `argv` and `envp`
    // must stay unchanged until the spawn. The closing null marks the end of each list.
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        for (std::string& s : strings) list.push_back(s.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argList = pointers(argv), envList = pointers(envp);
    // posix_spawn() returns the error number itself, and does not search PATH for the program.
    const int error = posix_spawn(&mPid, argList[0], &files, nullptr, argList.data(), envList.data());
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
}

ToolProcess::~ToolProcess()
{
    // Wait() leaves mPid at -1, which kill() would take as every process it may signal.
    if (mPid <= 0) return; // waited for
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
    std::filesystem::remove_all(std::filesystem::path(mOutPath).parent_path());
}

// Call only before Wait(), while mPid still names the child.
void ToolProcess::Signal(int signalNumber) const { kill(mPid, signalNumber); }

std::string ToolProcess::ErrorSoFar() const { return readFile(mErrPath); }

ToolResult ToolProcess::Wait()
{
    int status = 0;
    waitpid(mPid, &status, 0);
    // Disarms the destructor. Call Wait() once, since the captured files are gone afterwards.
    mPid = -1;
    ToolResult result;
    // An exit with code 3 gives exitCode 3 and signal 0; death by SIGKILL leaves exitCode at -1
    // and sets signal to 9.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = readFile(mOutPath);
    result.err = readFile(mErrPath);
    std::filesystem::remove_all(std::filesystem::path(mOutPath).parent_path());
    return result;
}

ToolResult RunTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    return ToolProcess(arguments, environment).Wait();
}

void RunFfmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = {"-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ToolResult run = ToolProcess(all, {}, FFMPEG_PATH).Wait();
    // Death by a signal is caught here too, as exitCode is then -1.
    if (run.exitCode != 0) throw std::runtime_error("ffmpeg failed (is the ffmpeg package installed?): " + run.err);
}

std::string ReadBytes(const std::string& path) { return readFile(path); }

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment)
{
    return ToolProcess(arguments, environment, program).Wait();
}

ToolResult RunProgramIn(const std::string& folder, const std::string& program,
                        const std::vector<std::string>& arguments)
{
    return ToolProcess(arguments, {}, program, "/dev/null", folder).Wait();
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    // Names come without the folder, in whatever order readdir() gives, and include subfolders.
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

} // namespace tooltest
