/*
 * Plays the reader's side of the debug output handshake. A writer waits for mBufferReady, fills
 * the shared buffer and sets mDataReady; Loop then copies the message through Take and sets
 * mBufferReady again. Start builds the objects and the thread, and Stop undoes whatever part of
 * that exists, so Start's failure paths use it too. The collected text outlives Stop, and mMutex
 * guards it between the thread and callers of Text.
 */
#include "DebugOutputListener.h"

#include <cstring>

namespace winhost {
namespace {

// The shared buffer: the writer's process id, then the zero-terminated message.
constexpr DWORD kBufferSize = 4096;

} // namespace

DebugOutputListener::~DebugOutputListener() { Stop(); }

bool DebugOutputListener::Start(std::string& error)
{
    mMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, L"DBWIN_BUFFER");
    // When the name already exists the call still returns a valid handle, and only the last error
    // tells, so it must be read before any other call.
    if (!mMapping || GetLastError() == ERROR_ALREADY_EXISTS) {
        error = mMapping ? "another debug output viewer is running" : "CreateFileMappingW(DBWIN_BUFFER) failed";
        Stop();
        return false;
    }
    mView = static_cast<const char*>(MapViewOfFile(mMapping, FILE_MAP_READ, 0, 0, kBufferSize));
    // Both events reset themselves when a wait succeeds and start unset, so no writer is let in
    // until Loop runs.
    mBufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    mDataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    if (!mView || !mBufferReady || !mDataReady) {
        error = "the debug output buffer or its events could not be made";
        Stop();
        return false;
    }
    mStopping = false;
    mThread = CreateThread(nullptr, 0, &DebugOutputListener::Loop, this, 0, nullptr);
    if (!mThread) {
        error = "the debug output thread could not start";
        Stop();
        return false;
    }
    return true;
}

DWORD WINAPI DebugOutputListener::Loop(void* self)
{
    auto* listener = static_cast<DebugOutputListener*>(self);
    SetEvent(listener->mBufferReady);
    while (!listener->mStopping) {
        // The 50 ms timeout lets the loop notice mStopping when no messages come.
        if (WaitForSingleObject(listener->mDataReady, 50) == WAIT_OBJECT_0) {
            listener->Take();
            SetEvent(listener->mBufferReady);
        }
    }
    return 0;
}

void DebugOutputListener::Take()
{
    DWORD process = 0;
    std::memcpy(&process, mView, sizeof process);
    // The buffer is shared by all writers in the session; messages of other processes are dropped
    // here, but Loop still frees the buffer for the next one.
    if (process != GetCurrentProcessId()) return;
    const char* text = mView + sizeof process;
    std::lock_guard<std::mutex> lock(mMutex);
    // The bound is 4096 - 4 = 4092 bytes, so a message lacking its terminator is not read past the
    // buffer.
    mText.append(text, strnlen(text, kBufferSize - sizeof process));
}

void DebugOutputListener::Stop()
{
    // The thread must have ended before the view is unmapped and the events closed, since it uses
    // them.
    if (mThread) {
        mStopping = true;
        WaitForSingleObject(mThread, INFINITE);
        CloseHandle(mThread);
        mThread = nullptr;
        // A message written after the thread's last wait is still in the buffer.
        if (WaitForSingleObject(mDataReady, 0) == WAIT_OBJECT_0) Take();
    }
    if (mView) UnmapViewOfFile(mView);
    mView = nullptr;
    for (HANDLE* handle : {&mDataReady, &mBufferReady, &mMapping}) {
        if (*handle) CloseHandle(*handle);
        *handle = nullptr;
    }
}

std::string DebugOutputListener::Text()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
}

} // namespace winhost
