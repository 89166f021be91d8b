/*
 * Opens an OpenGL window, gathers its input and puts each frame together from a picture the caller
 * draws and a kept copy of the ImGui panel. Polling in BeginFrame runs the static GLFW callbacks,
 * which find the object through the window's user pointer and store keys, framebuffer size and an
 * input flag for later calls to read. A frame goes BeginFrame, the caller's ImGui widgets, Draw,
 * ReadBack if wanted, then Show. Draw ends the ImGui frame that BeginFrame started, so it may
 * follow only a BeginFrame that returned true.
 */
#include "LiveWindow.h"

#include "ToolError.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <algorithm>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <string>

namespace live {
namespace {

constexpr float kClear[3] = {0.07f, 0.07f, 0.08f};
constexpr auto kPanelRefresh = std::chrono::milliseconds(250);

std::string glfwProblem()
{
    // glfwGetError also clears the error it returns, and leaves the description null when none is
    // pending.
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "unknown reason";
}

} // namespace

LiveWindow::LiveWindow(render::Size size, bool vsync)
{
    if (!glfwInit())
        throw render::Failure("no display for the window (" + glfwProblem() + "); run it on a desktop or under Xvfb");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // macOS grants a core context of this version only when it is forward compatible.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // No larger than the screen's work area, where the system says what that is.
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        int x = 0, y = 0, width = 0, height = 0;
        glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
        // A 1920 x 1080 request on a work area of 1920 x 1040 becomes 1920 x 1040; each side is
        // cut by itself, so the shape may change.
        if (width > 0 && height > 0) size = {std::min(size.width, width), std::min(size.height, height)};
    }
    mWindow = glfwCreateWindow(size.width, size.height, "Vivor ERA live", nullptr, nullptr);
    if (!mWindow) {
        // Read and copied before glfwTerminate, which ends the life of GLFW's description. The
        // destructor does not run for a constructor that throws, so GLFW is shut down here.
        const std::string why = glfwProblem();
        glfwTerminate();
        throw render::Failure("no OpenGL 4.1 core window (" + why +
                              "); install Mesa's GL drivers with scripts/setup.sh");
    }
    glfwMakeContextCurrent(mWindow);
    // Installed before the panel's backend, which passes every key on to it.
    glfwSetWindowUserPointer(mWindow, this);
    glfwSetKeyCallback(mWindow, onKey);
    glfwSetCursorPosCallback(mWindow, [](GLFWwindow* w, double, double) { onInput(w); });
    glfwSetMouseButtonCallback(mWindow, [](GLFWwindow* w, int, int, int) { onInput(w); });
    glfwSetScrollCallback(mWindow, [](GLFWwindow* w, double, double) { onInput(w); });
    glfwSetCharCallback(mWindow, [](GLFWwindow* w, unsigned) { onInput(w); });
    glfwSetFramebufferSizeCallback(mWindow, onFramebufferSize);
    // The size event reports changes only, so the first size has to be asked for. It is in pixels,
    // which on a scaled display can differ from the window size passed above.
    glfwGetFramebufferSize(mWindow, &mFramebuffer.width, &mFramebuffer.height);
    glfwSwapInterval(vsync ? 1 : 0);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // the layout is the program's, not a file's
    ImGui::StyleColorsDark();
    mImGui = ImGui_ImplGlfw_InitForOpenGL(mWindow, true) && ImGui_ImplOpenGL3_Init("#version 410 core");
    if (!mImGui) {
        ImGui::DestroyContext();
        glfwDestroyWindow(mWindow);
        glfwTerminate();
        throw render::Failure("the panel could not start on this OpenGL");
    }
}

LiveWindow::~LiveWindow()
{
    // The teardown runs backwards through the constructor: GL objects and the OpenGL backend need
    // the context that goes with the window, and both backends need the ImGui context.
    releasePanel();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(mWindow);
    glfwTerminate();
}

void LiveWindow::onKey(GLFWwindow* window, int key, int, int action, int)
{
    onInput(window);
    // Presses and the system's key repeats are both queued, so a held key appears several times in
    // TakeKeys. A release only counts as input, which gets the panel redrawn.
    if (action != GLFW_RELEASE) static_cast<LiveWindow*>(glfwGetWindowUserPointer(window))->mKeys.push_back(key);
}

void LiveWindow::onInput(GLFWwindow* window)
{
    // Stays set until drawPanel clears it, so input that arrives while the panel is hidden still
    // causes a redraw when it returns.
    static_cast<LiveWindow*>(glfwGetWindowUserPointer(window))->mInput = true;
}

void LiveWindow::onFramebufferSize(GLFWwindow* window, int width, int height)
{
    static_cast<LiveWindow*>(glfwGetWindowUserPointer(window))->mFramebuffer = {width, height};
}

std::vector<int> LiveWindow::TakeKeys()
{
    std::vector<int> keys;
    // The swap hands over the queue and leaves an empty one behind, so no key is delivered twice.
    keys.swap(mKeys);
    return keys;
}

bool LiveWindow::ShouldClose() const { return glfwWindowShouldClose(mWindow); }

void LiveWindow::Close() { glfwSetWindowShouldClose(mWindow, GLFW_TRUE); }

bool LiveWindow::BeginFrame()
{
    glfwPollEvents();
    // The asked-for 0 x 0 wins over whatever the poll just reported, and stays in mFramebuffer
    // until a size event or a Resize to a real size. Without the second branch, going back to the
    // size the window already has would send no event and leave 0 x 0 standing.
    if (mNoPixelsAsked) {
        onFramebufferSize(mWindow, 0, 0);
    } else if (mSizeAsked) {
        int width = 0, height = 0;
        glfwGetFramebufferSize(mWindow, &width, &height);
        onFramebufferSize(mWindow, width, height);
    }
    mNoPixelsAsked = mSizeAsked = false;
    // No pixels (a window minimised on Windows reports 0 x 0): nothing is drawn, no
    // viewport, target or picture of no size is made; the effect goes on rendering.
    const render::Size size = FramebufferSize();
    // The iconified test covers systems where a minimised window keeps its framebuffer size.
    if (size.width <= 0 || size.height <= 0 || glfwGetWindowAttrib(mWindow, GLFW_ICONIFIED)) return false;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    return true;
}

void LiveWindow::Draw(const std::function<void()>& beneath, int panelLeft, bool freshPanel)
{
    // Needed even when the panel ends up hidden or copied: ImGui requires each NewFrame to be
    // closed before the next one.
    ImGui::Render();
    const render::Size size = FramebufferSize();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size.width, size.height);
    glClearColor(kClear[0], kClear[1], kClear[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The callback must leave the clear colour alone, since drawPanel clears its own target with
    // it afterwards.
    beneath();
    if (panelLeft >= size.width) return; // the picture alone
    if (freshPanel || panelDue(size, panelLeft)) drawPanel(size);
    mPanelLeft = panelLeft;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mPanelFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination are the same rectangle, so pixels are copied one to one: with a 1280
    // pixel window and panelLeft 920, columns 920 to 1279 cover the picture.
    glBlitFramebuffer(panelLeft, 0, size.width, size.height, panelLeft, 0, size.width, size.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool LiveWindow::panelDue(render::Size size, int panelLeft) const
{
    const bool sameTarget = mPanelFramebuffer && mPanelSize.width == size.width && mPanelSize.height == size.height;
    // The active-item test keeps a held slider or a focused text field live even when no event
    // arrives. With none of these at work the age decides: at 60 frames a second about every
    // sixteenth frame redraws.
    return !sameTarget || panelLeft != mPanelLeft || mInput || ImGui::IsAnyItemActive() ||
        ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) ||
        std::chrono::steady_clock::now() - mPanelDrawn > kPanelRefresh;
}

// The panel's lists into its own target, over the window's clear colour, as they would be
// drawn over the window.
void LiveWindow::drawPanel(render::Size size)
{
    // A framebuffer texture has a fixed size, so a resized window gets a new target; the old one
    // is released first.
    if (!mPanelFramebuffer || mPanelSize.width != size.width || mPanelSize.height != size.height) {
        releasePanel();
        glGenTextures(1, &mPanelTexture);
        glBindTexture(GL_TEXTURE_2D, mPanelTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mPanelFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mPanelFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mPanelTexture, 0);
        mPanelSize = size;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mPanelFramebuffer);
    glViewport(0, 0, size.width, size.height);
    glClear(GL_COLOR_BUFFER_BIT); // the window's clear colour, set by Draw
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The time and the cleared flag restart both of panelDue's triggers, whichever of them, or
    // freshPanel, led here.
    mPanelDrawn = std::chrono::steady_clock::now();
    mInput = false;
}

void LiveWindow::releasePanel()
{
    // OpenGL ignores the name 0 in these calls, so this also works before a target was ever made.
    // Zeroing the names makes panelDue ask for a redraw and drawPanel build a new target.
    glDeleteFramebuffers(1, &mPanelFramebuffer);
    glDeleteTextures(1, &mPanelTexture);
    mPanelFramebuffer = mPanelTexture = 0;
    mPanelSize = {};
}

void LiveWindow::Show() { glfwSwapBuffers(mWindow); }

render::Picture LiveWindow::ReadBack() const
{
    const render::Size size = FramebufferSize();
    render::Picture picture(size.width, size.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Must come after Draw and before Show, as a swap leaves the back buffer's contents undefined.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    // Blending can leave any alpha in the back buffer, and a saved picture would then look
    // see-through.
    for (size_t i = 0; i < picture.pixels(); ++i) picture.rgba[i * 4 + 3] = 255; // the window is opaque
    return picture;
}

void LiveWindow::Resize(render::Size size)
{
    // Set again on each call, so a real size asked before the next BeginFrame cancels a pending 0
    // x 0.
    mNoPixelsAsked = size.width == 0 && size.height == 0;
    if (mNoPixelsAsked) return;
    glfwSetWindowSize(mWindow, size.width, size.height);
    mSizeAsked = true;
}

void LiveWindow::Minimise() { glfwIconifyWindow(mWindow); }

void LiveWindow::ToggleFullScreen()
{
    // Back to the place and size stored on the way in; the refresh rate has no meaning for a
    // window.
    if (mFullScreen) {
        glfwSetWindowMonitor(mWindow, nullptr, mWindowed[0], mWindowed[1], mWindowed[2], mWindowed[3], GLFW_DONT_CARE);
        mFullScreen = false;
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    // Stored before the switch, after which GLFW would report the full-screen geometry. With no
    // monitor or video mode the function has already returned and the window stays as it is.
    glfwGetWindowPos(mWindow, &mWindowed[0], &mWindowed[1]);
    glfwGetWindowSize(mWindow, &mWindowed[2], &mWindowed[3]);
    glfwSetWindowMonitor(mWindow, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    mFullScreen = true;
}

} // namespace live
