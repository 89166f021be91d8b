// The window: GLFW with an OpenGL 4.1 core context, current on this thread for the life
// of the window, and Dear ImGui on it (its GLFW and OpenGL 3 backends).
#pragma once

#include "Picture.h"

#include <chrono>
#include <functional>
#include <vector>

struct GLFWwindow;

namespace live {

class LiveWindow {
public:
    // `size` is clamped to the screen's work area. Throws a failure when there is no
    // display or no OpenGL 4.1 core context.
    LiveWindow(render::Size size, bool vsync);
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    // Keys pressed (GLFW key codes) since the last call, in order. Kept apart from the
    // panel's key state, in which a press and release within one slow frame are lost.
    std::vector<int> TakeKeys();

    bool ShouldClose() const;
    void Close();
    // Polls events; false when the window has no pixels (minimised) and nothing is drawn.
    bool BeginFrame();
    // Clears the window's back buffer, calls `beneath` (with it bound) and puts the
    // panel over it, right of `panelLeft` (window pixels). The panel's pixels are drawn
    // anew while the mouse or keyboard is at work or a popup is open, else four times a
    // second, and copied in between: llvmpipe pays for every blended pixel of it.
    // `freshPanel`: the panel's lists drawn anew now, not its picture of up to a quarter
    // second ago (a screenshot's panel shows the frame its picture shows).
    void Draw(const std::function<void()>& beneath, int panelLeft, bool freshPanel = false);
    void Show(); // the back buffer on screen
    // The window's back buffer as drawn: straight RGBA, rows bottom to top.
    render::Picture ReadBack() const;

    // As the system last reported it (its framebuffer-size event), read at BeginFrame.
    render::Size FramebufferSize() const { return mFramebuffer; }
    // 0 x 0 is the size Windows reports for a minimised window; X11 makes no window of no
    // pixels, so there the window keeps its own and the loop is told 0 x 0 as the system
    // would tell it, with the next events.
    void Resize(render::Size size);
    void Minimise();
    void ToggleFullScreen();
    bool FullScreen() const { return mFullScreen; }
    GLFWwindow* Handle() const { return mWindow; }

private:
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int modifiers);
    static void onInput(GLFWwindow* window);
    static void onFramebufferSize(GLFWwindow* window, int width, int height);
    bool panelDue(render::Size size, int panelLeft) const;
    void drawPanel(render::Size size);
    void releasePanel();

    GLFWwindow* mWindow = nullptr;
    std::vector<int> mKeys;
    bool mInput = false; // any mouse or keyboard event since the panel was last drawn
    render::Size mFramebuffer;
    bool mNoPixelsAsked = false; // Resize(0 x 0), told with the next events
    bool mSizeAsked = false;     // Resize(W x H): read with the next events, as an unchanged size sends none
    // The panel's pixels, kept between redraws: a window-sized colour target.
    unsigned mPanelFramebuffer = 0;
    unsigned mPanelTexture = 0;
    render::Size mPanelSize;
    int mPanelLeft = -1;
    std::chrono::steady_clock::time_point mPanelDrawn;
    bool mImGui = false;
    bool mFullScreen = false;
    int mWindowed[4] = {}; // x, y, width, height before full screen
};

} // namespace live
