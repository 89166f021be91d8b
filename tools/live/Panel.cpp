/*
 * Builds the control panel anew each frame from the session's current state and passes what the
 * user changes straight back to the session. Build fixes the window to the right edge and runs the
 * sections from costs down to parameters; little is kept here besides the background, the look
 * file's name, the status line and the frame history. A scripted click travels the same path as a
 * real one: Click stores a label, and the first button or checkbox with that label takes it during
 * the next Build. Build must run inside an open ImGui frame.
 */
#include "Panel.h"

#include "FramePattern.h"
#include "ToolError.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <imgui.h>
#include <sys/stat.h>

namespace live {
namespace {

// Frames kept for the plot, about two seconds at 60 frames a second.
constexpr size_t kHistory = 120;
constexpr render::Size kPresetSizes[] = {{320, 180}, {640, 360}, {960, 540}, {1280, 720}, {1920, 1080}};
const ImU32 kPassColours[] = {IM_COL32(230, 159, 0, 255),   IM_COL32(86, 180, 233, 255), IM_COL32(0, 158, 115, 255),
                              IM_COL32(240, 228, 66, 255),  IM_COL32(0, 114, 178, 255),  IM_COL32(213, 94, 0, 255),
                              IM_COL32(204, 121, 167, 255), IM_COL32(160, 160, 160, 255), IM_COL32(120, 70, 150, 255)};
// The bar and its legend take colours modulo this count, so a tenth section would share the first
// one's colour.
constexpr size_t kPassColourCount = sizeof kPassColours / sizeof kPassColours[0];

// NextSnapshotName skips the text before the number by its own copy of that prefix, so the two
// must change together.
constexpr char kSnapshots[] = "snapshot_%04d.png";

std::string sizeText(render::Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

} // namespace

Panel::Panel(LiveSession& session, const FrameFeed& feed, render::Size inputSize, render::Background background)
    : mSession(session), mFeed(feed), mBackground(background)
{
    // The input size goes first because output() labels entry 0 as the input. A preset equal to it
    // is left out: a 1280x720 input gives five entries, not six.
    mSizes.push_back(inputSize);
    for (render::Size size : kPresetSizes)
        if (size.width != inputSize.width || size.height != inputSize.height) mSizes.push_back(size);
}

// Skips the prefix and lets atoi stop at the dot: "0007.png" reads as 7, so the next name carries
// 8. The counter never goes down during a session, so a deleted snapshot's number is not used
// again, and a name counts as used even if saving it fails.
std::string Panel::NextSnapshotName()
{
    // Snapshots of earlier sessions stay: the numbers go on after them.
    for (const std::string& file : render::FramesOnDisk(kSnapshots))
        mSnapshots = std::max(mSnapshots, std::atoi(file.c_str() + std::strlen("snapshot_")));
    return render::FramePath(kSnapshots, ++mSnapshots);
}

void Panel::Click(const std::string& label, const std::string& where)
{
    // Only one click can wait; a second call before Build replaces the first.
    mClick = label;
    mClickWhere = where;
}

bool Panel::button(const char* label, const ImVec2& size)
{
    // The real button is submitted either way, so the layout is the same for a scripted click.
    // Clearing the label lets one widget only take the click, and tells Build that it was found.
    const bool clicked = ImGui::Button(label, size);
    if (mClick.empty() || mClick != label) return clicked;
    mClick.clear();
    return true;
}

bool Panel::checkbox(const char* label, bool* value)
{
    const bool clicked = ImGui::Checkbox(label, value);
    if (mClick.empty() || mClick != label) return clicked;
    mClick.clear();
    *value = !*value;
    return true;
}

void Panel::Build(float width, float height, const FrameCosts& frameCosts)
{
    // Compared with the last path shown rather than with the field, so a name being typed is not
    // overwritten each frame. A path longer than the field is cut to 511 characters.
    if (mSession.LookPath() != mLookShown) { // the look loaded or saved shows in the field
        mLookShown = mSession.LookPath();
        std::snprintf(mLookPath, sizeof(mLookPath), "%s", mLookShown.c_str());
    }
    // A 1280 pixel window puts the panel at x 920, 360 wide; one of 600 pixels gives it 300,
    // starting at x 300.
    ImGui::SetNextWindowPos({width - WidthIn(width), 0});
    ImGui::SetNextWindowSize({WidthIn(width), height});
    ImGui::Begin("Vivor ERA", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    costs(frameCosts);
    transport();
    output();
    looks();
    parameters();
    ImGui::End();
    // A label still here matched no widget in any section. It is cleared before the throw so that
    // the next Build does not fail on it again, and the throw waits for End so that ImGui's window
    // stack is balanced.
    if (mClick.empty()) return;
    const std::string label = mClick;
    mClick.clear();
    throw render::UsageError(mClickWhere + ": the panel shows no button \"" + label + "\"");
}

// [SECTION] Costs

void Panel::costs(const FrameCosts& c)
{
    // 60 fps becomes 16.7 ms; a rate of zero, as before anything is measured, is plotted as 0.
    mFrameMs.push_back(c.windowFps > 0.0 ? static_cast<float>(1000.0 / c.windowFps) : 0.0f);
    if (mFrameMs.size() > kHistory) mFrameMs.erase(mFrameMs.begin());
    ImGui::Text("window       %6.1f fps", c.windowFps);
    ImGui::Text("effect alone %6.1f fps  (%.1f ms a frame)", c.effectFps, c.effectMs);
    const float most = mFrameMs.empty() ? 1.0f : *std::max_element(mFrameMs.begin(), mFrameMs.end());
    // The top of the plot leaves headroom: a worst frame of 20 ms gives 25. The added 1 keeps the
    // range above zero when every value is 0.
    ImGui::PlotLines("##frame ms", mFrameMs.data(), static_cast<int>(mFrameMs.size()), 0, "window ms a frame", 0.0f,
                     most * 1.2f + 1.0f, {ImGui::GetContentRegionAvail().x, 40});
    if (c.passes.printouts == 0) {
        ImGui::TextDisabled("GPU ms by pass: after the first 30 frames");
        return;
    }
    double total = 0.0;
    for (const auto& section : c.passes.sections) total += section.second;
    ImGui::Text("GPU ms by pass (every 30 frames): %.2f", total);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float barWidth = ImGui::GetContentRegionAvail().x, barHeight = 14.0f;
    float x = at.x;
    for (size_t i = 0; i < c.passes.sections.size(); ++i) {
        // Each pass gets its share of the width: 2 ms of a total of 8 on a 340 pixel bar is 85
        // pixels. A total of zero gives empty segments instead of a division by zero.
        const float w = total > 0.0 ? static_cast<float>(c.passes.sections[i].second / total) * barWidth : 0.0f;
        list.AddRectFilled({x, at.y}, {x + w, at.y + barHeight}, kPassColours[i % kPassColourCount]);
        x += w;
    }
    // Drawing into the list does not move ImGui's layout cursor; this reserves the bar's space so
    // that the legend starts below it.
    ImGui::Dummy({barWidth, barHeight});
    for (size_t i = 0; i < c.passes.sections.size(); ++i) {
        // Three entries a row: the fifth (i = 4) falls in column 1 at offset 120, and every third
        // one starts a new line.
        if (i % 3) ImGui::SameLine(static_cast<float>(i % 3) * 112.0f + 8.0f);
        ImGui::ColorButton("##pass", ImGui::ColorConvertU32ToFloat4(kPassColours[i % kPassColourCount]), ImGuiColorEditFlags_NoTooltip,
                           {10, 10});
        ImGui::SameLine(0, 3);
        ImGui::Text("%s %.2f", c.passes.sections[i].first.c_str(), c.passes.sections[i].second);
    }
}

// [SECTION] Transport and tempo

void Panel::transport()
{
    ImGui::Separator();
    // The label follows the state, so a scripted click has to name the one shown: "Play" is found
    // only while paused.
    if (button(mSession.Paused() ? "Play" : "Pause", {60, 0})) mSession.SetPaused(!mSession.Paused());
    ImGui::SameLine();
    if (button("Step")) mSession.Step();
    ImGui::SameLine();
    if (button("Restart")) mSession.Restart();
    ImGui::SameLine();
    // The picture's own: its frame of the clip and its time, as the picture shows them.
    ImGui::Text("frame %d  %.2f s", mSession.ClipFrame(), mSession.HostSeconds());
    const std::string problem = mFeed.Problem();
    if (!problem.empty()) ImGui::TextColored({1.0f, 0.5f, 0.3f, 1.0f}, "%s", problem.c_str());
    float bpm = static_cast<float>(mSession.Bpm());
    ImGui::SetNextItemWidth(120);
    if (ImGui::DragFloat("BPM", &bpm, 0.1f, 1.0f, 999.0f, "%.1f")) mSession.SetBpm(bpm);
    ImGui::SameLine();
    if (button("Tap"))
        mSession.TapTempo(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// [SECTION] Output size, Render Scale, background

void Panel::output()
{
    const render::Size current = mSession.OutputSize();
    ImGui::SetNextItemWidth(140);
    if (ImGui::BeginCombo("Output", sizeText(current).c_str())) {
        for (size_t i = 0; i < mSizes.size(); ++i) {
            const std::string label = sizeText(mSizes[i]) + (i == 0 ? " (input)" : "");
            const bool chosen = mSizes[i].width == current.width && mSizes[i].height == current.height;
            if (ImGui::Selectable(label.c_str(), chosen)) mSession.SetOutputSize(mSizes[i]);
        }
        ImGui::EndCombo();
    }
    for (const tools::ParameterInfo& p : mSession.Parameters()) {
        // Found by name, since its place in the table is the module's affair; without such an
        // option nothing is shown. The same parameter also has its row in parameters(), and both
        // read and set the one session value.
        if (p.name != "Render_Scale" || !p.isOption) continue;
        ImGui::Text("Render Scale");
        for (size_t i = 0; i < p.labels.size(); ++i) {
            ImGui::SameLine();
            ImGui::PushID(static_cast<int>(i));
            // Option values are floats holding the label's index, so they are rounded before
            // comparing.
            if (ImGui::RadioButton(p.labels[i].c_str(),
                                   std::lround(mSession.Values()[p.index]) == static_cast<long>(i)))
                mSession.SetValue(p.index, static_cast<float>(i));
            ImGui::PopID();
        }
    }
    ImGui::Checkbox("Checkerboard", &mBackground.checker);
    // The effect's own person mask, tinted over its output (the module's development
    // parameter Mask_View): what Scope "Person", the physics and the debris take as the
    // person.
    for (const tools::ParameterInfo& p : mSession.Parameters()) {
        if (p.name != kMaskView || !p.isOption) continue;
        ImGui::SameLine();
        bool shown = std::lround(mSession.Values()[p.index]) == 1;
        if (checkbox("Show mask", &shown)) mSession.SetValue(p.index, shown ? 1.0f : 0.0f);
    }
    if (!mBackground.checker) {
        float rgb[3] = {mBackground.r / 255.0f, mBackground.g / 255.0f, mBackground.b / 255.0f};
        ImGui::SameLine();
        if (ImGui::ColorEdit3("##background", rgb, ImGuiColorEditFlags_NoInputs)) {
            // Rounding brings an untouched channel back to its own byte: 128 / 255 * 255 may land
            // just under 128, and cutting it off would lose a step with each edit.
            mBackground.r = static_cast<uint8_t>(std::lround(rgb[0] * 255));
            mBackground.g = static_cast<uint8_t>(std::lround(rgb[1] * 255));
            mBackground.b = static_cast<uint8_t>(std::lround(rgb[2] * 255));
        }
    }
}

// [SECTION] Looks and snapshots

void Panel::looks()
{
    ImGui::SetNextItemWidth(150);
    ImGui::InputText("##look", mLookPath, sizeof(mLookPath));
    ImGui::SameLine();
    // A ToolError from these actions becomes the status text and drops an open question, and the
    // session goes on. The widgets after the failing one are missing for that frame. Build's own
    // error for an unknown label is thrown outside this block and reaches the caller.
    try {
        if (button("Save look")) saveLook(false);
        ImGui::SameLine();
        if (button("Load look")) {
            mSession.LoadLook(mLookPath);
            mStatus = std::string("loaded ") + mLookPath;
        }
        // saveLook may have set this a few lines above, so the question appears in the same frame
        // as the press that raised it.
        if (!mAskReplace.empty()) {
            ImGui::TextColored({1.0f, 0.8f, 0.3f, 1.0f}, "%s exists: replace it?", mAskReplace.c_str());
            if (button("Replace")) saveLook(true);
            ImGui::SameLine();
            if (button("Keep it")) {
                mStatus = "kept " + mAskReplace + " as it was";
                mAskReplace.clear();
            }
        }
        if (button("Snapshot")) {
            const std::string name = NextSnapshotName();
            mStatus = "saved " + mSession.Snapshot(name) + " (frame " + std::to_string(mSession.ClipFrame()) +
                      " of the clip)";
        }
    } catch (const render::ToolError& error) {
        mStatus = error.what();
        mAskReplace.clear();
    }
    if (!mStatus.empty()) {
        ImGui::SameLine();
        ImGui::TextWrapped("%s", mStatus.c_str());
    }
}

// A look file that exists is replaced only once the user said so; the clip played never.
void Panel::saveLook(bool replace)
{
    // Copied before the question is cleared, which would empty it. A confirmed replace writes the
    // file that was asked about, even if the field has been edited since; a plain save takes the
    // field and forgets any older question.
    const std::string path = replace ? mAskReplace : std::string(mLookPath);
    mAskReplace.clear();
    if (path.empty()) throw render::UsageError("give the look a file name");
    mSession.CheckReplace(path);
    struct stat info { };
    // lstat does not follow links, so even a link that points nowhere counts as existing and is
    // asked about.
    if (!replace && lstat(path.c_str(), &info) == 0) {
        mAskReplace = path;
        return;
    }
    mSession.SaveLook(path);
    mStatus = "saved " + path;
}

// [SECTION] Parameters

void Panel::parameters()
{
    ImGui::Separator();
    if (button("Reset all")) mSession.ResetAll();
    for (const tools::ParameterInfo& p : mSession.Parameters()) {
        if (p.name == kMaskView) continue; // "Show mask" above
        // Every row has a button labelled "R"; the parameter's index keeps their ImGui identities
        // apart.
        ImGui::PushID(static_cast<int>(p.index));
        if (ImGui::SmallButton("R")) mSession.ResetValue(p.index);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("back to %s's default", p.name.c_str());
        ImGui::SameLine();
        parameter(p);
        ImGui::PopID();
    }
}

bool Panel::parameter(const tools::ParameterInfo& p)
{
    const std::string label = p.displayName.empty() ? p.name : p.displayName;
    float value = mSession.Values()[p.index];
    // ImGui puts the label to the right of the control; 110 pixels are left for it.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 110);
    if (!p.isOption) {
        if (!ImGui::SliderFloat(label.c_str(), &value, p.min, p.max, "%.3f")) return false;
        mSession.SetValue(p.index, value);
        return true;
    }
    const long chosen = std::lround(value);
    // A value outside the labels shows "?" instead of reading past them: with three labels 1.0
    // shows the second, 3.0 the question mark. The size is cast to signed so that a negative index
    // compares correctly.
    const char* shown = chosen >= 0 && chosen < static_cast<long>(p.labels.size()) ? p.labels[chosen].c_str() : "?";
    bool changed = false;
    if (ImGui::BeginCombo(label.c_str(), shown)) {
        for (size_t i = 0; i < p.labels.size(); ++i)
            if (ImGui::Selectable(p.labels[i].c_str(), static_cast<long>(i) == chosen)) {
                mSession.SetValue(p.index, static_cast<float>(i));
                changed = true;
            }
        ImGui::EndCombo();
    }
    return changed;
}

} // namespace live
