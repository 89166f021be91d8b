// The panel: made each frame from the parameter table the host sees (a slider per range
// parameter with its range and display name, a combo per option parameter with its
// labels, a reset for each and for all), with the transport, tempo, output size, Render
// Scale shortcut, background, the mask shown over the picture, looks, snapshot, and the costs: window and effect frame
// rates and the module's GPU time per pass as a stacked bar.
#pragma once

#include "LiveSession.h"
#include "PassTimes.h"
#include "PictureView.h"

#include <imgui.h>
#include <string>
#include <vector>

namespace live {

struct FrameCosts {
    double windowFps = 0.0;
    double effectFps = 0.0; // the effect alone: upload, process, glFinish
    double effectMs = 0.0;
    render::PassTimes passes;
};

class Panel {
public:
    static constexpr float kWidth = 360.0f;
    // In a narrow window the panel narrows: the picture keeps at least half the width.
    static float WidthIn(float windowWidth) { return windowWidth < 2.0f * kWidth ? 0.5f * windowWidth : kWidth; }

    Panel(LiveSession& session, const FrameFeed& feed, render::Size inputSize, render::Background background);

    // Builds the panel at the window's right edge (window `width` x `height` pixels).
    void Build(float width, float height, const FrameCosts& costs);
    const render::Background& Background() const { return mBackground; }
    // What an action said last (saved, loaded, failed), shown in the panel.
    void Report(const std::string& text) { mStatus = text; }
    // snapshot_0001.png ... in the current folder, after the highest number there.
    std::string NextSnapshotName();
    // The button labelled `label` is pressed at the next Build, as a click would press it
    // (a script's "click"). That Build throws a usage error starting with `where` when the
    // panel shows no such button.
    void Click(const std::string& label, const std::string& where);

private:
    void costs(const FrameCosts& costs);
    void transport();
    void output();
    void looks();
    void parameters();
    bool parameter(const tools::ParameterInfo& p);
    bool button(const char* label, const ImVec2& size = {0, 0});
    bool checkbox(const char* label, bool* value); // a click turns it over, as button() presses
    void saveLook(bool replace);

    LiveSession& mSession;
    const FrameFeed& mFeed;
    std::vector<render::Size> mSizes; // the input's own first
    render::Background mBackground;
    char mLookPath[512] = "look.json";
    std::string mLookShown;  // the session's look path last put in the field
    std::string mAskReplace; // a look file that exists: replace it? (empty: no question)
    std::string mStatus;
    int mSnapshots = 0;
    std::string mClick, mClickWhere; // a button to press at the next Build
    std::vector<float> mFrameMs; // the window's, newest last
};

} // namespace live
