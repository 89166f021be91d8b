// A private X server (Xvfb) for the tests of the live tool's window: started on a free
// display number, named in this process's DISPLAY (so the programs the tests start
// inherit it), stopped at the end.
#pragma once

#include <string>
#include <sys/types.h>

namespace tooltest {

class VirtualDisplay {
public:
    // Starts Xvfb (VIVOR_XVFB names another one). Throws std::runtime_error saying what
    // is missing.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return mName; } // ":N"

private:
    pid_t mPid = -1;
    std::string mName;
};

} // namespace tooltest
