/*
 * Draws a texture with one oversized triangle, which the viewport cuts down to the picture's
 * rectangle. The constructor builds the program and looks up its uniform locations once. Draw()
 * works out the fitted rectangle on each call and hands its lower left corner to the shader, which
 * counts the checker cells from there, so the pattern moves with the picture.
 */
#include "PictureView.h"

#include "ToolProgram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace live {
namespace {

// -- Picture over its background (the picture's rectangle) ------------------------------
// In: picture (premultiplied), background colour or checker cells of 16 window pixels.
// Out: opaque colour.
constexpr char kPictureVS[] = R"glsl(#version 410 core
out vec2 uv;
void main()
{
    // One triangle over the viewport: (0,0), (2,0), (0,2).
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0;
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

// The colour already carries its alpha, so only the background is weighted: 0.25 at alpha 0.5 over
// 1.0 gives 0.75. A pixel 20 to the right of origin and 5 above it lies in cell (1, 0), an odd
// sum, and takes the lighter grey.
constexpr char kPictureFS[] = R"glsl(#version 410 core
in vec2 uv;
uniform sampler2D picture;
uniform vec3 background;
uniform int checker;
uniform vec2 origin;
out vec4 colour;
void main()
{
    vec4 c = texture(picture, uv);
    vec3 behind = background;
    if (checker == 1) {
        ivec2 cell = ivec2(floor((gl_FragCoord.xy - origin) / 16.0));
        behind = ((cell.x + cell.y) & 1) == 1 ? vec3(64.0 / 255.0) : vec3(40.0 / 255.0);
    }
    colour = vec4(c.rgb + behind * (1.0 - c.a), 1.0);
}
)glsl";

} // namespace

PictureView::PictureView()
{
    mProgram = render::BuildToolProgram(kPictureVS, kPictureFS, "window picture");
    glGenVertexArrays(1, &mVertexArray);
    mBackground = glGetUniformLocation(mProgram, "background");
    mChecker = glGetUniformLocation(mProgram, "checker");
    mOrigin = glGetUniformLocation(mProgram, "origin");
    glObjectLabel(GL_PROGRAM, mProgram, -1, "window picture");
}

PictureView::~PictureView()
{
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteProgram(mProgram);
}

void PictureView::Draw(unsigned texture, render::Size size, ViewRect area, int windowHeight,
                       const render::Background& background) const
{
    if (area.width < 1.0f || area.height < 1.0f || size.width <= 0 || size.height <= 0) return;
    // The smaller ratio makes both sides fit: 1920x1080 in an 800x600 area at the window's top
    // left gives 800x450. GL counts rows from the bottom, so in a window 600 high, bottom is 600 -
    // 525 = 75.
    const float scale = std::min(area.width / size.width, area.height / size.height);
    const int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    const int left = static_cast<int>(area.x + (area.width - width) / 2);
    const int bottom = windowHeight - static_cast<int>(area.y + (area.height + height) / 2);
    glViewport(left, bottom, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(mProgram);
    glUniform3f(mBackground, background.r / 255.0f, background.g / 255.0f, background.b / 255.0f);
    glUniform1i(mChecker, background.checker ? 1 : 0);
    glUniform2f(mOrigin, static_cast<float>(left), static_cast<float>(bottom));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The core profile needs a vertex array bound to draw, even though the corners come from
    // gl_VertexID alone.
    glBindVertexArray(mVertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

} // namespace live
