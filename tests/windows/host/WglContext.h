// OpenGL on Windows as an FFGL host sets it up: a hidden window with a double-buffered
// RGBA pixel format, and core-profile contexts made on its device context with
// wglCreateContextAttribsARB (looked up through a temporary legacy context).
#pragma once

#include <string>
#include <windows.h>

namespace winhost {

class HiddenWindow {
public:
    HiddenWindow() = default;
    ~HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    // The window (never shown), its pixel format and the context creation function.
    bool Create(std::string& error);
    HDC dc() const { return mDc; }
    using CreateContextFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
    CreateContextFn createContext() const { return mCreateContext; }

private:
    HWND mWindow = nullptr;
    HDC mDc = nullptr;
    CreateContextFn mCreateContext = nullptr;
};

class WglContext {
public:
    WglContext() = default;
    ~WglContext();
    WglContext(const WglContext&) = delete;
    WglContext& operator=(const WglContext&) = delete;

    // A core-profile context of at least the version, sharing no objects.
    bool Create(const HiddenWindow& window, int major, int minor, std::string& error);
    bool MakeCurrent() const;
    HGLRC handle() const { return mContext; }

private:
    HDC mDc = nullptr;
    HGLRC mContext = nullptr;
};

// Loads the host's own GL entry points (GLEW, once). Needs a current context.
bool LoadHostGlEntryPoints();

// "<GL_VERSION> / <GL_RENDERER>" of the current context.
std::string CurrentGlDescription();

} // namespace winhost
