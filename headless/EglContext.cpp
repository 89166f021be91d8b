/*
 * Creates windowless OpenGL core contexts on one EGL display that the whole process shares, and
 * loads the GL functions for them. Creation reads the driver wish from the environment, applies it
 * before the display is first initialised, then tries context versions from newest to oldest and
 * checks the renderer of the first one that succeeds. The display outlives the objects: each owns
 * just its context and gives that back on destruction. Entry points can be loaded only after a
 * context has been made current.
 */
#include "EglContext.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

// The Mesa drivers a host can ask for by name, what selects each, and how its
// GL_RENDERER begins. softpipe offers a 4.1 core context only when told to.
struct MesaDriver {
    const char* name;
    const char* rendererPrefix;
    // Up to three name and value pairs; rows left out of the table are null, so llvmpipe has one
    // pair and two null rows.
    const char* set[3][2];
    const char* unset;
};
constexpr MesaDriver kMesaDrivers[] = {
    {"llvmpipe", "llvmpipe", {{"GALLIUM_DRIVER", "llvmpipe"}}, "MESA_LOADER_DRIVER_OVERRIDE"},
    {"softpipe",
     "softpipe",
     {{"GALLIUM_DRIVER", "softpipe"}, {"MESA_GL_VERSION_OVERRIDE", "4.1"}, {"MESA_GLSL_VERSION_OVERRIDE", "410"}},
     "MESA_LOADER_DRIVER_OVERRIDE"},
    {"zink", "zink", {{"MESA_LOADER_DRIVER_OVERRIDE", "zink"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, "GALLIUM_DRIVER"},
};

// Null has two meanings: with `error` untouched no driver was asked for, with `error` filled the
// name is unknown.
const MesaDriver* requestedMesaDriver(std::string& error)
{
    const char* name = RequestedGlDriver();
    if (!name) return nullptr;
    for (const MesaDriver& driver : kMesaDrivers)
        if (std::strcmp(driver.name, name) == 0) return &driver;
    error = std::string("VIVOR_GL_DRIVER names no known driver: \"") + name + "\" (llvmpipe, softpipe or zink)";
    return nullptr;
}

// Mesa reads its selection when the display is initialised: before the first EGL call.
void selectMesaDriver(const MesaDriver& driver)
{
    for (const auto& variable : driver.set)
        if (variable[0]) setenv(variable[0], variable[1], 1);
    // Removes the other selector variable, so a value inherited from the shell cannot compete with
    // the one just set.
    unsetenv(driver.unset);
}

// With `context` current for a moment: whether its renderer is the driver asked for.
bool isRequestedRenderer(EGLDisplay display, EGLContext context, const MesaDriver& driver, std::string& error)
{
    // The caller's binding is saved because the check must replace it to query GL, and is put back
    // before the answer is given.
    const EGLDisplay previousDisplay = eglGetCurrentDisplay();
    const EGLContext previousContext = eglGetCurrentContext();
    const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW), previousRead = eglGetCurrentSurface(EGL_READ);
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "the new context could not be made current to read its renderer";
        return false;
    }
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = text ? text : "";
    if (previousContext != EGL_NO_CONTEXT)
        eglMakeCurrent(previousDisplay, previousDraw, previousRead, previousContext);
    else
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // A prefix test: rfind from position 0 can match only at the start, so "llvmpipe (...)" passes
    // for llvmpipe and fails for zink.
    if (renderer.rfind(driver.rendererPrefix, 0) == 0) return true;
    error = std::string("VIVOR_GL_DRIVER asks for ") + driver.name + ", but the context's renderer is \"" + renderer +
        "\"";
    return false;
}

// The first call decides for the whole process: later calls ignore `driver` and return the same
// display, or fail again without a new attempt.
EGLDisplay surfacelessDisplay(const MesaDriver* driver, std::string& error)
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    static bool tried = false;
    if (tried) {
        if (display == EGL_NO_DISPLAY) error = "no surfaceless EGL display";
        return display;
    }
    tried = true;
    if (driver) selectMesaDriver(*driver);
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
    // Stored only once initialisation has succeeded, so after a failure later calls still find
    // EGL_NO_DISPLAY.
    display = d;
    return display;
}

} // namespace

EglContext::~EglContext() { destroy(); }

bool EglContext::create()
{
    destroy();
    const MesaDriver* driver = requestedMesaDriver(mError);
    if (!mError.empty()) return false;
    EGLDisplay display = surfacelessDisplay(driver, mError);
    if (display == EGL_NO_DISPLAY) return false;
    // EGL's default API is OpenGL ES; without this the desktop core-profile attributes below would
    // not apply.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        mError = "eglBindAPI(EGL_OPENGL_API) failed";
        return false;
    }
    // Highest first: a driver limited to 4.1 refuses two requests and gets its context from the
    // third.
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
            // A wrong renderer ends creation without trying lower versions, and the members stay
            // unset.
            if (driver && !isRequestedRenderer(display, context, *driver, mError)) {
                eglDestroyContext(display, context);
                return false;
            }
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
    // EGL puts off destroying a context that is still current, so it is released first.
    if (eglGetCurrentContext() == mContext) releaseCurrent();
    eglDestroyContext(mDisplay, mContext);
    mContext = nullptr;
}

const char* RequestedGlDriver()
{
    const char* name = std::getenv("VIVOR_GL_DRIVER");
    // An empty value counts as not set.
    return name && *name ? name : nullptr;
}

bool loadGlEntryPoints()
{
    static bool loaded = false;
    if (loaded) return true;
    // Makes GLEW look up functions even where the extension string, which core profiles lack, does
    // not announce them.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW built for GLX loads the core entry points and then reports that there is
    // no GLX display when the context is EGL's; the core functions are usable.
    loaded = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
    return loaded;
}

} // namespace testsupport
