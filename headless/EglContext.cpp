/*
 * Creates OpenGL core contexts that need no window, all on one EGL display shared by the process.
 * create() fetches that display and keeps the first context version the driver grants, but does
 * not bind it. The caller therefore runs makeCurrent() next, and loadGlEntryPoints() only after
 * that.
 */
#include "EglContext.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstring>

namespace testsupport {
namespace {

EGLDisplay surfacelessDisplay(std::string& error)
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    static bool tried = false;
    if (tried) {
        if (display == EGL_NO_DISPLAY) error = "no surfaceless EGL display";
        return display;
    }
    // Set before the attempt, so a failure is final: later calls report it again without retrying.
    tried = true;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "eglGetPlatformDisplayEXT missing";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        error = "surfaceless EGL display could not be initialised";
        return EGL_NO_DISPLAY;
    }
    // Stored only once eglInitialize has succeeded, so later calls never receive an uninitialised
    // display.
    display = d;
    return display;
}

} // namespace

EglContext::~EglContext() { destroy(); }

bool EglContext::create()
{
    destroy();
    EGLDisplay display = surfacelessDisplay(mError);
    if (display == EGL_NO_DISPLAY) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        mError = "eglBindAPI(EGL_OPENGL_API) failed";
        return false;
    }
    // Tried in order, newest first: a driver that refuses 4.5 but grants 4.3 yields 4.3.
    static const int kVersions[][2] = {{4, 5}, {4, 3}, {4, 1}};
    for (const auto& v : kVersions) {
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,
            v[0],
            EGL_CONTEXT_MINOR_VERSION,
            v[1],
            EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
            EGL_NONE,
        };
        EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context != EGL_NO_CONTEXT) {
            mDisplay = display;
            mContext = context;
            return true;
        }
    }
    mError = "no OpenGL 4.1+ core context (eglCreateContext failed)";
    return false;
}

bool EglContext::makeCurrent()
{
    if (!mContext) return false;
    // With no surface bound there is no default framebuffer, so drawing needs a framebuffer
    // object.
    return eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext) == EGL_TRUE;
}

void EglContext::releaseCurrent()
{
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglContext::destroy()
{
    if (!mContext) return;
    // EGL puts off destroying a context that is still current, so it is unbound first. The display
    // stays initialised for other contexts.
    if (eglGetCurrentContext() == mContext) releaseCurrent();
    eglDestroyContext(mDisplay, mContext);
    mContext = nullptr;
}

bool loadGlEntryPoints()
{
    static bool loaded = false;
    // Only success is remembered; a failed call can be repeated once a context is current.
    if (loaded) return true;
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW built for GLX loads the core entry points and then reports that there is
    // no GLX display when the context is EGL's; the core functions are usable.
    loaded = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
    return loaded;
}

} // namespace testsupport
