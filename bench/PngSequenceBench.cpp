// The PNG sequence writer's speed: frames per second written (encoded, written under
// temporary names and committed) at 720 x 528 and 1920 x 1080, at the default
// compression and at -compression_level 1 and 9 (the writer encodes on several threads),
// with one encoder alone beside it.
// The frames are those of CLIP when one is given (decoded before the timing, scaled to
// each size), else a clip-like picture: gradients under a moving grain of a few levels,
// opaque, which zlib finds harder than most clips.
//   ./build/bench/png_sequence_bench [--frames N (default 30)] [CLIP]
#include "FrameSource.h"
#include "PngEncoder.h"
#include "PngSequenceWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

render::Picture clipLikeFrame(int width, int height, int frame)
{
    render::Picture picture(width, height);
    uint32_t noise = 2463534242u + static_cast<uint32_t>(frame) * 7919u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const int grain = static_cast<int>(noise % 7) - 3;
            uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(40 + 180 * x / width + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(30 + 150 * y / height + grain, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(90 + (x + y + frame * 4) % 64 + grain, 0, 255));
            p[3] = 255;
        }
    return picture;
}

// Up to 8 frames of `clip` at the size, or the clip-like picture without one.
std::vector<render::Picture> framesOf(const std::string& clip, int width, int height)
{
    std::vector<render::Picture> pictures;
    if (clip.empty()) {
        for (int i = 0; i < 8; ++i) pictures.push_back(clipLikeFrame(width, height, i));
        return pictures;
    }
    const std::unique_ptr<render::FrameSource> source = render::OpenSource(clip, 30.0, 0.0);
    source->SetOutputSize({width, height});
    render::SourceFrame frame;
    while (pictures.size() < 8 && source->Next(frame)) pictures.push_back(frame.picture);
    return pictures;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
try {
    int frames = 30;
    std::string clip;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--frames" && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else
            clip = argv[i];
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vivor_png_bench";
    std::printf("%-10s %-10s %12s %14s %12s\n", "size", "level", "written fps", "1 encoder fps", "KB a frame");
    for (const auto& [width, height] : {std::pair{720, 528}, std::pair{1920, 1080}}) {
        const std::vector<render::Picture> pictures = framesOf(clip, width, height);
        if (pictures.empty()) return 1;
        for (const int level : {render::kDefaultPngCompression, 1, 9}) {
            std::filesystem::remove_all(folder);
            render::PngEncoder encoder(width, height, level);
            size_t bytes = 0;
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i) bytes += encoder.Encode(pictures[i % pictures.size()]).size();
            const double encoding = secondsSince(start);
            start = std::chrono::steady_clock::now();
            {
                render::PngSequenceWriter writer((folder / "f_%04d.png").string(), 1, width, height, level,
                                                 render::Overwrite::Allow);
                for (int i = 0; i < frames; ++i) writer.Write(pictures[i % pictures.size()], i);
                writer.Finish();
                writer.Commit();
            }
            const double writing = secondsSince(start);
            std::printf("%4dx%-5d %-10s %12.1f %14.1f %12.0f\n", width, height, level < 0 ? "default" : std::to_string(level).c_str(),
                        frames / writing, frames / encoding, bytes / 1024.0 / frames);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "png_sequence_bench: %s\n", failure.what());
    return 1;
}
