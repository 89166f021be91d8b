#include "LiveWindow.h"

#include "ToolError.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <string>

namespace live {
namespace {

std::string glfwProblem()
{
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
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    mWindow = glfwCreateWindow(size.width, size.height, "Vivor ERA live", nullptr, nullptr);
    if (!mWindow) {
        const std::string why = glfwProblem();
        glfwTerminate();
        throw render::Failure("no OpenGL 4.1 core window (" + why +
                              "); install Mesa's GL drivers with scripts/setup.sh");
    }
    glfwMakeContextCurrent(mWindow);
    // Installed before the panel's backend, which passes every key on to it.
    glfwSetWindowUserPointer(mWindow, this);
    glfwSetKeyCallback(mWindow, onKey);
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
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(mWindow);
    glfwTerminate();
}

void LiveWindow::onKey(GLFWwindow* window, int key, int, int action, int)
{
    if (action != GLFW_RELEASE) static_cast<LiveWindow*>(glfwGetWindowUserPointer(window))->mKeys.push_back(key);
}

std::vector<int> LiveWindow::TakeKeys()
{
    std::vector<int> keys;
    keys.swap(mKeys);
    return keys;
}

bool LiveWindow::ShouldClose() const { return glfwWindowShouldClose(mWindow); }

void LiveWindow::Close() { glfwSetWindowShouldClose(mWindow, GLFW_TRUE); }

bool LiveWindow::BeginFrame()
{
    glfwPollEvents();
    const render::Size size = FramebufferSize();
    if (size.width <= 0 || size.height <= 0 || glfwGetWindowAttrib(mWindow, GLFW_ICONIFIED)) return false;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    return true;
}

void LiveWindow::Draw(const std::function<void()>& beneath)
{
    ImGui::Render();
    const render::Size size = FramebufferSize();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size.width, size.height);
    glClearColor(0.07f, 0.07f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    beneath();
    glViewport(0, 0, size.width, size.height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void LiveWindow::Show() { glfwSwapBuffers(mWindow); }

render::Picture LiveWindow::ReadBack() const
{
    const render::Size size = FramebufferSize();
    render::Picture picture(size.width, size.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    for (size_t i = 0; i < picture.pixels(); ++i) picture.rgba[i * 4 + 3] = 255; // the window is opaque
    return picture;
}

render::Size LiveWindow::FramebufferSize() const
{
    render::Size size;
    glfwGetFramebufferSize(mWindow, &size.width, &size.height);
    return size;
}

void LiveWindow::Resize(render::Size size) { glfwSetWindowSize(mWindow, size.width, size.height); }

void LiveWindow::Minimise() { glfwIconifyWindow(mWindow); }

void LiveWindow::ToggleFullScreen()
{
    if (mFullScreen) {
        glfwSetWindowMonitor(mWindow, nullptr, mWindowed[0], mWindowed[1], mWindowed[2], mWindowed[3], GLFW_DONT_CARE);
        mFullScreen = false;
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    glfwGetWindowPos(mWindow, &mWindowed[0], &mWindowed[1]);
    glfwGetWindowSize(mWindow, &mWindowed[2], &mWindowed[3]);
    glfwSetWindowMonitor(mWindow, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    mFullScreen = true;
}

} // namespace live
