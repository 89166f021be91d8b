/*
 * Starts an Xvfb child and learns its display number through a pipe. The constructor returns only
 * once that number has arrived, then puts it in this process's environment for children started
 * later. The destructor ends the server and reaps it.
 */
#include "VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tooltest {

VirtualDisplay::VirtualDisplay()
{
    const char* chosen = std::getenv("VIVOR_XVFB");
    const std::string xvfb = chosen && *chosen ? chosen : "/usr/bin/Xvfb";
    if (access(xvfb.c_str(), X_OK) != 0)
        throw std::runtime_error("Xvfb is not installed: no " + xvfb + " (Debian package xvfb; scripts/setup.sh)");
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe for Xvfb's display number");
    // Xvfb writes the display number it took to the descriptor -displayfd names.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Descriptor 3 in the child has to match the "3" after -displayfd in argv.
    posix_spawn_file_actions_adddup2(&files, ends[1], 3);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv = {xvfb, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int error = posix_spawn(&mPid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // With the parent's copy of the write end closed, read reports end of file if Xvfb exits
    // early, instead of leaving the loop to its timeout.
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        throw std::runtime_error("cannot start " + xvfb + ": " + std::strerror(error));
    }
    std::string number;
    // The 20000 ms limit applies to each byte's wait, and the newline ends the number.
    pollfd wait{ends[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 20000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (number.empty()) {
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
        throw std::runtime_error(xvfb + " did not start within 20 s");
    }
    // A reply of "42" and a newline gives ":42".
    mName = ":" + number;
    setenv("DISPLAY", mName.c_str(), 1);
    // Programs that can use either system often prefer Wayland when this is set, and would then
    // miss the X server.
    unsetenv("WAYLAND_DISPLAY");
}

VirtualDisplay::~VirtualDisplay()
{
    kill(mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
}

} // namespace tooltest
