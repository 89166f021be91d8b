// The CPU reference of both embedded networks on photographs from Debian's opencv-doc
// (scripts/setup.sh installs it): where a person is, the matte is high; on the
// background, and on a picture with nobody in it, low. The pictures are made into the
// network's input by the tests' own resize (NetworkPictures.h).
//
// With VIVOR_SEGMENTATION_PICTURES=<folder> set, each case also writes there the input
// and its matte side by side (<picture>-<model>.png) and the input and output tensors as
// raw float32 (.input.f32, .output.f32), for a person to look at and for comparing another
// runner with this one.
#include "NetworkPictures.h"
#include "ReferenceNetwork.h"
#include "fx/segmentation/TfliteModelReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

using namespace fx::segmentation;

namespace {

constexpr char kPictureFolder[] = "/usr/share/doc/opencv-doc/";

// A box in fractions of the picture: x0, y0, x1, y1.
struct Box {
    float x0, y0, x1, y1;
};

struct PhotoCase {
    const char* name;
    const char* file;            // under kPictureFolder
    bool landscape;              // which network
    std::vector<Box> person;     // each: mean matte at least 0.9
    std::vector<Box> background; // each: mean matte at most 0.1
    float maxShareHigh;          // share of the matte over 0.5, at most (1: no limit)
};

void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

const Box kSelfieFace = {0.35f, 0.3f, 0.6f, 0.6f};
const Box kSelfieWallLeft = {0.0f, 0.1f, 0.1f, 0.4f};
const Box kSelfieDoorRight = {0.72f, 0.2f, 0.85f, 0.55f};
const Box kMessiTorso = {0.38f, 0.3f, 0.5f, 0.5f};
const Box kMessiCrowd = {0.6f, 0.0f, 1.0f, 0.2f};
const Box kMessiGrass = {0.0f, 0.88f, 0.3f, 1.0f};
const Box kBasketballShirt = {0.82f, 0.4f, 0.95f, 0.8f};
const Box kBasketballWall = {0.4f, 0.1f, 0.65f, 0.6f};

const PhotoCase kPhotos[] = {
    {"SelfieGeneral",
     "opencv4/html/Cascade_Classifier_Tutorial_Result_Haar.jpg",
     false,
     {kSelfieFace},
     {kSelfieWallLeft, kSelfieDoorRight},
     1.0f},
    {"SelfieLandscape",
     "opencv4/html/Cascade_Classifier_Tutorial_Result_Haar.jpg",
     true,
     {kSelfieFace},
     {kSelfieWallLeft, kSelfieDoorRight},
     1.0f},
    {"FootballerGeneral", "examples/data/messi5.jpg", false, {kMessiTorso}, {kMessiCrowd, kMessiGrass}, 1.0f},
    {"FootballerLandscape", "examples/data/messi5.jpg", true, {kMessiTorso}, {kMessiCrowd, kMessiGrass}, 1.0f},
    // The general network finds the nearer of the two players (the landscape one finds
    // neither: full figures across a room are not what it is made for).
    {"BasketballGeneral", "examples/data/basketball1.png", false, {kBasketballShirt}, {kBasketballWall}, 1.0f},
    // Nobody in the picture.
    {"BuildingGeneral", "examples/data/building.jpg", false, {}, {{0.0f, 0.0f, 1.0f, 1.0f}}, 0.02f},
    {"BuildingLandscape", "examples/data/building.jpg", true, {}, {{0.0f, 0.0f, 1.0f, 1.0f}}, 0.02f},
};

float MeanIn(const std::vector<float>& matte, int width, int height, const Box& b)
{
    const int x0 = static_cast<int>(b.x0 * width), x1 = static_cast<int>(b.x1 * width);
    const int y0 = static_cast<int>(b.y0 * height), y1 = static_cast<int>(b.y1 * height);
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += matte[static_cast<size_t>(y) * width + x];
    return static_cast<float>(sum / (double(x1 - x0) * (y1 - y0)));
}

class Photo : public testing::TestWithParam<PhotoCase> { };

TEST_P(Photo, MatteIsHighOnThePersonAndLowElsewhere)
{
    const PhotoCase& c = GetParam();
    const TfliteReadResult read = ReadTfliteModel(c.landscape ? kSelfieSegmentationLandscapeModel
                                                              : kSelfieSegmentationModel);
    ASSERT_TRUE(read.Ok()) << read.error;
    const TensorShape in = read.network.activations[static_cast<size_t>(read.network.input)];
    const testsupport::RgbPicture picture = testsupport::ReadRgbPicture(std::string(kPictureFolder) + c.file);
    ASSERT_GT(picture.width, 0) << kPictureFolder << c.file << " is missing: run scripts/setup.sh (opencv-doc)";

    const std::vector<float> input = testsupport::NetworkInputFromPicture(picture, in.height, in.width);
    const std::vector<float> matte = testsupport::RunReference(read.network, input);
    ASSERT_EQ(matte.size(), static_cast<size_t>(in.height) * in.width);

    if (const char* folder = std::getenv("VIVOR_SEGMENTATION_PICTURES")) {
        const std::string base = std::string(folder) + "/" + c.name;
        EXPECT_TRUE(testsupport::WriteInputAndMattePng(base + ".png", input, matte, in.width, in.height));
        EXPECT_TRUE(testsupport::WriteFloatTensor(base + ".input.f32", input));
        EXPECT_TRUE(testsupport::WriteFloatTensor(base + ".output.f32", matte));
    }

    int high = 0;
    for (float v : matte) {
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
        high += v > 0.5f;
    }
    for (const Box& b : c.person)
        EXPECT_GE(MeanIn(matte, in.width, in.height, b), 0.9f) << "person box " << b.x0 << "," << b.y0;
    for (const Box& b : c.background)
        EXPECT_LE(MeanIn(matte, in.width, in.height, b), 0.1f) << "background box " << b.x0 << "," << b.y0;
    EXPECT_LE(static_cast<float>(high) / static_cast<float>(matte.size()), c.maxShareHigh);
}

INSTANTIATE_TEST_SUITE_P(OpenCvDoc, Photo, testing::ValuesIn(kPhotos),
                         [](const testing::TestParamInfo<PhotoCase>& p) { return std::string(p.param.name); });

} // namespace
