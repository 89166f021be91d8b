// Size rules shared by the effect-memory passes (echo frames, pre-pass, state).
#pragma once

#include <algorithm>
#include <cmath>

namespace fx::pipeline {

// Largest echo and state target: 1920 x 1080 pixels.
constexpr double kMaxMemoryPixels = 2073600.0;

// One side scaled, at least 8 pixels.
inline int ScaledSide(int side, float scale)
{
    return std::max(8, static_cast<int>(std::round(static_cast<float>(side) * scale)));
}

// Shrinks (w, h) to at most `budget` pixels, keeping the aspect ratio.
inline void LimitPixels(int& w, int& h, double budget)
{
    const double pixels = static_cast<double>(w) * h;
    if (pixels <= budget) return;
    const double k = 1.0 / std::sqrt(pixels / budget);
    w = std::max(8, static_cast<int>(w * k));
    h = std::max(8, static_cast<int>(h * k));
}

} // namespace fx::pipeline
