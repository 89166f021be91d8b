// Measures what Mask Source "Person (auto)" finds: for each picture, or each folder of
// frames of a clip fed in name order to one instance, the person mask (r of the mask
// field, read through the probe effect, as PersonMatte_test reads it) at a width of 320
// and the picture's own aspect: its mean, the share of the frame above 0.5 and, for a
// clip, the lowest and highest share of a frame. With --masks DIR it writes each mask
// (a clip's last) as a grey PNG there to look at. A measurement, not a test: run by
// scripts/mask-coverage.sh, which prints the table in docs/person-mask.md.
#include "LinkedPluginTest.h"
#include "NetworkPictures.h"
#include "ProbeEffect.h"
#include "TestPhotos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

std::vector<std::string> gInputs;
std::string gMaskFolder;

constexpr float kPersonAuto = 2.0f;
constexpr int kWidth = 320;

struct Coverage {
    double mean = 0, share = 0, lowest = 1, highest = 0;
    int frames = 0;
};

class MaskCoverage : public LinkedPluginTest {
protected:
    // The mask of one frame, row 0 at the bottom.
    std::vector<float> Mask(void* fx, const Photo& photo, int height)
    {
        const HostTexture input = HostTexture::Rgba8(photo.width, photo.height, photo.rgba.data());
        HostFramebuffer output(kWidth, height, true);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        const std::vector<float> pixels = output.ReadFloat();
        std::vector<float> mask(pixels.size() / 4);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = pixels[i * 4];
        return mask;
    }

    // A still is shown four frames (the steadying settles); a clip's frames once each.
    Coverage Measure(const std::string& input)
    {
        std::vector<std::string> files;
        if (std::filesystem::is_directory(input)) {
            for (const auto& entry : std::filesystem::directory_iterator(input))
                if (entry.path().extension() == ".png") files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
        } else {
            files.assign(4, input);
        }
        Coverage c;
        void* fx = nullptr;
        int height = 0;
        std::vector<float> mask;
        for (const std::string& file : files) {
            std::string error;
            const Photo photo = LoadPhoto(file, &error);
            EXPECT_FALSE(photo.empty()) << file << ": " << error;
            if (photo.empty()) break;
            if (!fx) {
                height = std::max(2, static_cast<int>(std::lround(double(kWidth) * photo.height / photo.width)));
                fx = Instantiate(kWidth, static_cast<uint32_t>(height));
                EXPECT_NE(fx, nullptr);
                if (!fx) break;
                EXPECT_EQ(host->SetParameter(fx, "Mask_Source", kPersonAuto), FF_SUCCESS);
            }
            mask = Mask(fx, photo, height);
            double sum = 0, above = 0;
            for (const float m : mask) {
                sum += m;
                above += m > 0.5f ? 1.0 : 0.0;
            }
            const double share = above / mask.size();
            c.mean += sum / mask.size();
            c.share += share;
            c.lowest = std::min(c.lowest, share);
            c.highest = std::max(c.highest, share);
            ++c.frames;
        }
        if (c.frames > 0) {
            c.mean /= c.frames;
            c.share /= c.frames;
        }
        if (!gMaskFolder.empty() && !mask.empty()) {
            std::vector<float> topDown(mask.size());
            for (int y = 0; y < height; ++y)
                std::copy_n(&mask[static_cast<size_t>(height - 1 - y) * kWidth], kWidth,
                            &topDown[static_cast<size_t>(y) * kWidth]);
            const std::string name = std::filesystem::path(input).filename().replace_extension(".png").string();
            EXPECT_TRUE(WriteGreyPng(gMaskFolder + "/" + name, topDown, kWidth, height)) << name;
        }
        if (fx) Deinstantiate(fx);
        return c;
    }
};

TEST_F(MaskCoverage, OfEachInput)
{
    ASSERT_FALSE(gInputs.empty()) << "usage: mask_coverage [--masks DIR] PICTURE|FRAME_FOLDER...";
    ProbeConfig config;
    config.body = "// no generic inertia\nvoid main() { fragColor = field(fxUV0 / maxUV); }\n";
    ProbeRegistration probe(*host, config);
    std::printf("%-28s %6s %6s %6s %6s %6s\n", "input", "frames", "mean", "share", "lowest", "most");
    for (const std::string& input : gInputs) {
        const Coverage c = Measure(input);
        ASSERT_GT(c.frames, 0) << input;
        const std::string name = std::filesystem::path(input).filename().string();
        if (c.frames > 4 || std::filesystem::is_directory(input))
            std::printf("%-28s %6d %6.3f %6.3f %6.3f %6.3f\n", name.c_str(), c.frames, c.mean, c.share, c.lowest,
                        c.highest);
        else
            std::printf("%-28s %6s %6.3f %6.3f\n", name.c_str(), "still", c.mean, c.share);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--masks" && i + 1 < argc) {
            gMaskFolder = argv[++i];
            std::filesystem::create_directories(gMaskFolder);
        } else {
            gInputs.push_back(a);
        }
    }
    return RUN_ALL_TESTS();
}
