// Reads what this process writes to the debugger output (OutputDebugStringA), the way a
// debug-output viewer does: it owns the shared "DBWIN_BUFFER" and its two events, and a
// thread collects each message the process sends while no debugger is attached.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <windows.h>

namespace winhost {

class DebugOutputListener {
public:
    DebugOutputListener() = default;
    ~DebugOutputListener();
    DebugOutputListener(const DebugOutputListener&) = delete;
    DebugOutputListener& operator=(const DebugOutputListener&) = delete;

    // False, with the reason, when the buffer cannot be made or another viewer owns it.
    bool Start(std::string& error);
    // Collects what is still pending and ends the thread.
    void Stop();
    std::string Text();

private:
    static DWORD WINAPI Loop(void* self);
    void Take();

    HANDLE mMapping = nullptr;
    HANDLE mBufferReady = nullptr;
    HANDLE mDataReady = nullptr;
    HANDLE mThread = nullptr;
    const char* mView = nullptr;
    std::atomic<bool> mStopping{false};
    std::mutex mMutex;
    std::string mText;
};

} // namespace winhost
