/*
 * Draws text straight into a picture's RGBA bytes from small built-in bitmaps. DrawLabel() paints
 * the box, then looks each character up in kCharacters and has drawGlyph() paint its set bits on
 * top. Both paint through fill(), which does the clipping.
 */
#include "LabelFont.h"

#include <algorithm>
#include <cstring>

namespace render {
namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// A character's position here is its row in kGlyphs, so the two must keep the same order and
// length.
constexpr char kCharacters[] = "0123456789.:s# ";

// Rows top to bottom; bit 4 is the leftmost pixel.
constexpr unsigned char kGlyphs[][kGlyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, // .
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, // :
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}, // s
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}, // #
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // space
};

// Clipped to the picture, so a label may hang over an edge: x0 = -2 with width 5 paints columns 0
// to 2.
void fill(Picture& picture, int x0, int y0, int width, int height, uint8_t shade)
{
    for (int y = std::max(0, y0); y < std::min(picture.height, y0 + height); ++y) {
        for (int x = std::max(0, x0); x < std::min(picture.width, x0 + width); ++x) {
            uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = shade;
            pixel[3] = 255;
        }
    }
}

// 0x10 shifted right by the column tests the pixels from left to right: a row of 0x11 paints
// columns 0 and 4.
void drawGlyph(Picture& picture, int x0, int y0, const unsigned char* rows, int scale)
{
    for (int row = 0; row < kGlyphHeight; ++row)
        for (int column = 0; column < kGlyphWidth; ++column)
            if (rows[row] & (0x10 >> column)) fill(picture, x0 + column * scale, y0 + row * scale, scale, scale, 240);
}

} // namespace

void DrawLabel(Picture& topDown, int x, int y, const std::string& text, int scale)
{
    const int advance = (kGlyphWidth + 1) * scale;
    const int padding = 2 * scale;
    // The gap after the last character is taken off again. Eight characters at scale 1 give a box
    // 8 * 6 - 1 + 4 = 51 wide and 11 high.
    fill(topDown, x, y, static_cast<int>(text.size()) * advance - scale + 2 * padding,
         kGlyphHeight * scale + 2 * padding, 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char* found = std::strchr(kCharacters, text[i]);
        // strchr also finds the string's terminator, so a zero character would index one past the
        // last glyph. A skipped character still takes up its width.
        if (!found || text[i] == '\0') continue;
        drawGlyph(topDown, x + padding + static_cast<int>(i) * advance, y + padding, kGlyphs[found - kCharacters],
                  scale);
    }
}

} // namespace render
