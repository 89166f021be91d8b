/*
 * Makes an OpenGL core context on a window that is never shown. HiddenWindow::Create sets the
 * window's pixel format and finds the context-creating function with a short-lived legacy context;
 * WglContext::Create then uses that function and the window's device context. After MakeCurrent
 * succeeds, LoadHostGlEntryPoints and CurrentGlDescription can do their work. WglContext only
 * borrows the device context, so the window must last as long as MakeCurrent is used.
 */
#include "WglContext.h"

#include <GL/glew.h>
#include <GL/wglew.h>

namespace winhost {
namespace {

constexpr wchar_t kWindowClass[] = L"VivorWinHostWindow";

// Call it straight after the failing function, before anything else changes the last error. Code 5
// from RegisterClassW reads "RegisterClassW failed (error 5)".
std::string LastError(const char* what)
{
    return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

} // namespace

HiddenWindow::~HiddenWindow()
{
    if (mDc) ReleaseDC(mWindow, mDc);
    if (mWindow) DestroyWindow(mWindow);
}

bool HiddenWindow::Create(std::string& error)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    // CS_OWNDC gives the window one private device context for its lifetime, which suits mDc being
    // held until the destructor.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // The class stays registered for the process, so a second HiddenWindow meets
    // ERROR_CLASS_ALREADY_EXISTS and simply uses it.
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = LastError("RegisterClassW");
        return false;
    }
    mWindow = CreateWindowExW(0, kWindowClass, L"Vivor ERA test host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 180, nullptr,
                              nullptr, instance, nullptr);
    if (!mWindow) {
        error = LastError("CreateWindowExW");
        return false;
    }
    mDc = GetDC(mWindow);

    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    // ChoosePixelFormat picks the nearest format the driver offers, or 0 on failure. The format
    // must be set before a context is made, and a window's format can be set only once.
    const int chosen = ChoosePixelFormat(mDc, &format);
    if (!chosen || !SetPixelFormat(mDc, chosen, &format)) {
        error = LastError("ChoosePixelFormat/SetPixelFormat");
        return false;
    }

    // wglGetProcAddress answers only with a context current: a legacy one, for the lookup.
    const HGLRC legacy = wglCreateContext(mDc);
    if (!legacy || !wglMakeCurrent(mDc, legacy)) {
        error = LastError("wglCreateContext");
        if (legacy) wglDeleteContext(legacy);
        return false;
    }
    // The pointer stays usable after the legacy context is gone because the later context is made
    // on the same device context, with the same pixel format.
    mCreateContext = reinterpret_cast<CreateContextFn>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!mCreateContext) {
        error = "the driver has no wglCreateContextAttribsARB";
        return false;
    }
    return true;
}

WglContext::~WglContext()
{
    if (!mContext) return;
    // Unbinds only this context, so another one that is current on the thread stays so.
    if (wglGetCurrentContext() == mContext) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(mContext);
}

bool WglContext::Create(const HiddenWindow& window, int major, int minor, std::string& error)
{
    // Name and value pairs, ended by 0; major 4 and minor 5 ask for a 4.5 core context.
    const int attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB,    major, WGL_CONTEXT_MINOR_VERSION_ARB, minor, WGL_CONTEXT_PROFILE_MASK_ARB,
        WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0,
    };
    mDc = window.dc();
    // A window whose Create failed before the lookup has no function to call and ends in the same
    // error path. The nullptr argument means no objects are shared with another context.
    mContext = window.createContext() ? window.createContext()(mDc, nullptr, attributes) : nullptr;
    if (!mContext) {
        error = "wglCreateContextAttribsARB gave no " + std::to_string(major) + "." + std::to_string(minor) +
            " core context (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

bool WglContext::MakeCurrent() const { return mContext && wglMakeCurrent(mDc, mContext); }

// Needs a current context. Success is remembered and GLEW is not set up again for later contexts,
// while a failure is tried anew on the next call.
bool LoadHostGlEntryPoints()
{
    static bool loaded = false;
    if (!loaded) {
        // Makes GLEW load entry points that a core context does not advertise in the older way.
        glewExperimental = GL_TRUE;
        loaded = glewInit() == GLEW_OK;
    }
    return loaded;
}

// glGetString gives null without a current context, and the result is then "? / ?".
std::string CurrentGlDescription()
{
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
}

} // namespace winhost
