// Clips for the render tool's tests, written and read with FFmpeg's libraries: frames as
// straight RGBA bytes, rows top to bottom, as image files hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

using Rgba = std::vector<uint8_t>;

struct DecodedFrame {
    Rgba rgba;
    double seconds = 0.0; // time stamp
};

struct DecodedClip {
    int width = 0;
    int height = 0;
    std::string codec;       // FFmpeg's codec name, e.g. "h264"
    std::string pixelFormat; // of the stream, e.g. "yuv420p"
    double frameRate = 0.0;  // the stream's average
    bool rotationTag = false; // the stream carries a display matrix
    std::vector<DecodedFrame> frames;
};

// Decodes every frame of `path` (VP9 and VP8 with their alpha). Throws std::runtime_error.
DecodedClip ReadClip(const std::string& path);

struct DecodedSound {
    std::string codec; // FFmpeg's codec name; empty when the file has no sound
    int sampleRate = 0;
    int frameSamples = 0;      // samples in the codec's first frame
    int tracks = 0;            // audio streams in the file; the sound is that of the first (best)
    double startSeconds = 0.0; // time stamp of the first sample
    std::vector<float> mono;   // every decoded sample, the channels mixed
    double seconds() const { return sampleRate > 0 ? static_cast<double>(mono.size()) / sampleRate : 0.0; }
    // Root mean square of the samples from `from` to `to` seconds.
    double Level(double from, double to) const;
};

// Decodes the sound of `path`. Throws std::runtime_error.
DecodedSound ReadSound(const std::string& path);

// Encodes `frames` (width x height straight RGBA) at `fps` with the named FFmpeg encoder
// and pixel format into `path` (container from its name; "name_%03d.png" is a sequence).
// Extra encoder options as "key=value". Throws std::runtime_error.
void WriteClip(const std::string& path, const std::string& encoder, const std::string& pixelFormat, int width,
               int height, int fps, const std::vector<Rgba>& frames, const std::vector<std::string>& options = {});

// A straight RGBA picture filled by `colour(x, y)` returning {r, g, b, a}.
template <typename Fill>
Rgba MakePicture(int width, int height, Fill colour)
{
    Rgba rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = colour(x, y);
            for (int i = 0; i < 4; ++i) rgba[(static_cast<size_t>(y) * width + x) * 4 + i] = c[i];
        }
    return rgba;
}

} // namespace mediatest
