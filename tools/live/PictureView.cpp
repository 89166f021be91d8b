#include "PictureView.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <imgui.h>

namespace live {
namespace {

constexpr float kCheckerCell = 16.0f;

// The panel's backend blends straight colour; the effect's picture is premultiplied.
void premultipliedBlend(const ImDrawList*, const ImDrawCmd*)
{
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

ImU32 colour(uint8_t r, uint8_t g, uint8_t b) { return IM_COL32(r, g, b, 255); }

void drawBackground(ImDrawList& list, ImVec2 from, ImVec2 to, const render::Background& background)
{
    if (!background.checker) {
        list.AddRectFilled(from, to, colour(background.r, background.g, background.b));
        return;
    }
    list.AddRectFilled(from, to, colour(40, 40, 40));
    for (float y = from.y; y < to.y; y += kCheckerCell)
        for (float x = from.x + (static_cast<int>((y - from.y) / kCheckerCell) % 2) * kCheckerCell; x < to.x;
             x += 2 * kCheckerCell)
            list.AddRectFilled({x, y}, {std::min(x + kCheckerCell, to.x), std::min(y + kCheckerCell, to.y)},
                               colour(64, 64, 64));
}

} // namespace

void DrawPicture(unsigned texture, render::Size size, ViewRect area, const render::Background& background)
{
    if (area.width < 1.0f || area.height < 1.0f || size.width <= 0 || size.height <= 0) return;
    const float scale = std::min(area.width / size.width, area.height / size.height);
    const float width = size.width * scale, height = size.height * scale;
    const ImVec2 from{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
    const ImVec2 to{from.x + width, from.y + height};
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    drawBackground(list, from, to, background);
    list.AddCallback(premultipliedBlend, nullptr);
    // Rows run bottom to top: the texture's top row is v = 1.
    list.AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture)), from, to, {0, 1}, {1, 0});
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

} // namespace live
