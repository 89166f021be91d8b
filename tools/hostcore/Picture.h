// An RGBA8 picture in memory and the colour conversions between the host's premultiplied
// frames and what files hold: straight alpha, or opaque colour over a background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct Size {
    int width = 0;
    int height = 0;
};

// Rows run bottom to top (GL order) for frames; top to bottom where a function says so.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) { }
    size_t pixels() const { return static_cast<size_t>(width) * height; }
};

// What keyed (transparent) parts show in outputs without alpha: a dark checkerboard or
// one colour.
struct Background {
    bool checker = true;
    uint8_t r = 0, g = 0, b = 0;
};

// "checker", "black", "white", "grey", "#RRGGBB" or "RRGGBB". Throws a usage error.
Background ParseBackground(const std::string& text);

void Premultiply(uint8_t* rgba, size_t pixels);
void Unpremultiply(uint8_t* rgba, size_t pixels);

// The premultiplied picture over the background, opaque.
Picture CompositeOver(const Picture& premultiplied, const Background& background);

} // namespace render
