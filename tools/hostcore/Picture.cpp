/*
 * Reads background colours, converts RGBA8 pixels between straight and premultiplied alpha, and
 * flattens pictures onto a background. CompositeOver expects colour already multiplied by alpha,
 * so straight pixels need Premultiply first.
 */
#include "Picture.h"

#include "ToolError.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace render {
namespace {

uint8_t checkerShade(int x, int y, int square) { return ((x / square + y / square) % 2) ? 40 : 24; }

bool parseHexColour(std::string text, Background& out)
{
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    // The length and digit check comes first because strtoul alone would accept a sign, a 0x
    // prefix or trailing text.
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(c); }))
        return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
    out.checker = false;
    out.r = static_cast<uint8_t>(value >> 16);
    out.g = static_cast<uint8_t>(value >> 8);
    out.b = static_cast<uint8_t>(value);
    return true;
}

} // namespace

Background ParseBackground(const std::string& text)
{
    static const std::pair<const char*, const char*> kNamed[] = {
        {"black", "000000"}, {"white", "ffffff"}, {"grey", "808080"}, {"gray", "808080"}};
    Background background;
    if (text == "checker") return background;
    std::string hex = text;
    for (const auto& [name, value] : kNamed)
        if (text == name) hex = value;
    // An unknown name is still in hex here and fails as a colour.
    if (!parseHexColour(hex, background))
        throw UsageError("--background \"" + text + "\" is not a colour: use checker, black, white, grey or #RRGGBB");
    return background;
}

void Premultiply(uint8_t* rgba, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        if (a == 255) continue;
        // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
        for (int c = 0; c < 3; ++c) rgba[c] = static_cast<uint8_t>((rgba[c] * a + 127) / 255);
    }
}

void Unpremultiply(uint8_t* rgba, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        if (a == 255) continue;
        // Alpha 0 holds no colour to recover and would divide by zero. 100 at alpha 128 gives
        // 25564 / 128 = 199; colour above its alpha is capped at 255.
        for (int c = 0; c < 3; ++c)
            rgba[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (rgba[c] * 255u + a / 2) / a));
    }
}

Picture CompositeOver(const Picture& premultiplied, const Background& background)
{
    Picture out(premultiplied.width, premultiplied.height);
    // Squares grow with the picture: 45 pixels at height 1080, never under 8.
    const int square = std::max(8, premultiplied.height / 24);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * out.width + x) * 4;
            const uint8_t* src = &premultiplied.rgba[i];
            const uint8_t shade = checkerShade(x, y, square);
            const uint8_t bg[3] = {background.checker ? shade : background.r, background.checker ? shade : background.g,
                                   background.checker ? shade : background.b};
            const unsigned uncovered = 255u - src[3];
            // Source colour is added unscaled, as it already carries its alpha: 100 at alpha 128
            // over white gives 100 + 127 = 227.
            for (int c = 0; c < 3; ++c)
                out.rgba[i + c] = static_cast<uint8_t>(std::min(255u, src[c] + (bg[c] * uncovered + 127) / 255));
            out.rgba[i + 3] = 255;
        }
    }
    return out;
}

} // namespace render
