// Mask Source "Person (auto)" through the frame: the segmentation network finds the
// people in real photographs (Debian's opencv-doc samples) and the mask field holds them
// and nothing else; a picture without a person gives an empty mask; a keyed picture's
// alpha wins; a damaged model is a clean failure that reads the alpha and says why once;
// a still picture gives the same mask every frame and a moving one is followed with the
// lag of the network's schedule.
#include "LinkedPluginTest.h"
#include "LiveGlObjects.h"
#include "Pixels.h"
#include "ProbeEffect.h"
#include "TestPhotos.h"
#include "ffgl/FFGLShader.h"
#include "ffgl/RenderTarget.h"
#include "fx/pipeline/PersonMattePass.h"
#include "fx/segmentation/EmbeddedModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr float kPersonAuto = 2.0f;

// The field as the probe's colour (no generic inertia: read where the field is).
ProbeConfig FieldProbe()
{
    ProbeConfig config;
    config.body = "// no generic inertia\nvoid main() { fragColor = field(fxUV0 / maxUV); }\n";
    return config;
}

// A point of the picture, as fractions from its left and its top.
struct Point {
    double x, y;
};

class PersonMatte : public LinkedPluginTest {
protected:
    // An instance of the probe viewing `w` x `h` in Person (auto), the field not smoothed
    // over time unless asked.
    void* Start(int w, int h, float edgeSmooth = 0.0f)
    {
        void* fx = Instantiate(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        EXPECT_NE(fx, nullptr);
        if (!fx) return nullptr;
        EXPECT_EQ(host->SetParameter(fx, "Mask_Source", kPersonAuto), FF_SUCCESS);
        EXPECT_EQ(host->SetParameter(fx, "Edge_Smooth", edgeSmooth), FF_SUCCESS);
        mWidth = w;
        mHeight = h;
        return fx;
    }

    // The mask (r of the field) over the output, row 0 at the bottom.
    std::vector<float> Mask(void* fx, const HostTexture& input)
    {
        HostFramebuffer output(mWidth, mHeight, true);
        EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
        const std::vector<float> pixels = output.ReadFloat();
        std::vector<float> mask(pixels.size() / 4);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = pixels[i * 4];
        return mask;
    }

    // The mask after `frames` frames of the same picture.
    std::vector<float> SettledMask(void* fx, const HostTexture& input, int frames = 4)
    {
        std::vector<float> mask;
        for (int i = 0; i < frames; ++i) mask = Mask(fx, input);
        return mask;
    }

    float At(const std::vector<float>& mask, Point p) const
    {
        const int x = std::clamp(static_cast<int>(p.x * mWidth), 0, mWidth - 1);
        const int y = std::clamp(static_cast<int>((1.0 - p.y) * mHeight), 0, mHeight - 1);
        return mask[static_cast<size_t>(y) * mWidth + x];
    }

    static HostTexture Texture(const Photo& photo)
    {
        return HostTexture::Rgba8(photo.width, photo.height, photo.rgba.data());
    }

    static Photo Load(const std::string& file)
    {
        std::string error;
        Photo photo = LoadPhoto(OpenCvSamplePath(file), &error);
        EXPECT_FALSE(photo.empty()) << error << " (scripts/setup.sh installs opencv-doc)";
        return photo;
    }

    int mWidth = 0;
    int mHeight = 0;
};

// The middle `width` columns of a photo: a picture taller than 4:3 for the general model.
Photo CentreColumns(const Photo& photo, int width)
{
    Photo crop;
    crop.width = width;
    crop.height = photo.height;
    const int left = (photo.width - width) / 2;
    for (int y = 0; y < photo.height; ++y) {
        const auto row = photo.rgba.begin() + (static_cast<long>(y) * photo.width + left) * 4;
        crop.rgba.insert(crop.rgba.end(), row, row + width * 4);
    }
    return crop;
}

// A photo resampled (nearest texel) to width x height.
Photo Stretched(const Photo& photo, int width, int height)
{
    Photo out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t from = (static_cast<size_t>(y * photo.height / height) * photo.width +
                                 static_cast<size_t>(x * photo.width / width)) *
                4;
            std::copy_n(&photo.rgba[from], 4, &out.rgba[(static_cast<size_t>(y) * width + x) * 4]);
        }
    return out;
}

// [SECTION] People and no person

TEST_F(PersonMatte, FindsThePeopleInPhotographsAndNothingElse)
{
    ProbeRegistration probe(*host, FieldProbe());
    const Photo messi = Load("messi5.jpg");
    const Photo basketball = Load("basketball1.png");
    ASSERT_FALSE(messi.empty() || basketball.empty());
    struct Case {
        const char* what;
        Photo photo;
        std::vector<Point> person, elsewhere;
    };
    const Case cases[] = {
        // 548 x 342, wide: the landscape model. A player on the grass before a crowd.
        {"messi5 (landscape model)",
         messi,
         {{0.45, 0.45}, {0.53, 0.68}, {0.47, 0.88}},
         {{0.12, 0.88}, {0.85, 0.62}, {0.9, 0.95}}},
        // 640 x 480, 4:3: the general model. Two people: the nearer one whole, the other
        // (smaller, turned, holding the ball) only around his head and hands.
        {"basketball1, two people",
         basketball,
         {{0.88, 0.6}, {0.85, 0.15}, {0.8, 0.85}},
         {{0.5, 0.4}, {0.4, 0.9}, {0.05, 0.2}, {0.25, 0.9}}},
        // Its middle 240 columns, taller than wide: the general model.
        {"messi5's middle (general model)",
         CentreColumns(messi, 240),
         {{0.5, 0.45}, {0.6, 0.68}},
         {{0.15, 0.9}, {0.9, 0.1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output has the picture's aspect, as a host shows it.
        void* fx = Start(320, static_cast<int>(std::lround(320.0 * c.photo.height / c.photo.width)));
        ASSERT_NE(fx, nullptr);
        ASSERT_TRUE(AsProbe(fx)->PersonMatteReady()) << AsProbe(fx)->PersonMatteFailure();
        const HostTexture input = Texture(c.photo);
        const std::vector<float> mask = SettledMask(fx, input);
        for (const Point& p : c.person) EXPECT_GT(At(mask, p), 0.7f) << "person at " << p.x << "," << p.y;
        if (c.photo.width == basketball.width) {
            EXPECT_GT(At(mask, {0.13, 0.25}), 0.3f) << "the other man's head";
        }
        for (const Point& p : c.elsewhere) EXPECT_LT(At(mask, p), 0.15f) << "no person at " << p.x << "," << p.y;
        Deinstantiate(fx);
    }
}

TEST_F(PersonMatte, APictureWithoutAPersonGivesAnEmptyMask)
{
    ProbeRegistration probe(*host, FieldProbe());
    const Photo building = Load("building.jpg");
    const Photo graffiti = Load("graf1.png");
    ASSERT_FALSE(building.empty() || graffiti.empty());
    Photo grey;
    grey.width = 320;
    grey.height = 180;
    grey.rgba.assign(320 * 180 * 4, 128);
    for (size_t i = 3; i < grey.rgba.size(); i += 4) grey.rgba[i] = 255;
    // Shown 16:9 (the landscape model): a building against the sky, a painted wall. The
    // network is not perfect: close-ups of objects are often taken for a person
    // (docs/design.md has the figures).
    const std::pair<const char*, Photo> cases[] = {
        {"building.jpg at 16:9", Stretched(building, 640, 360)},
        {"graf1.png at 16:9", Stretched(graffiti, 640, 360)},
        {"flat grey", grey},
    };
    for (const auto& [what, photo] : cases) {
        SCOPED_TRACE(what);
        void* fx = Start(320, static_cast<int>(std::lround(320.0 * photo.height / photo.width)));
        ASSERT_NE(fx, nullptr);
        const std::vector<float> mask = SettledMask(fx, Texture(photo));
        double sum = 0;
        for (const float m : mask) sum += m;
        EXPECT_LT(sum / static_cast<double>(mask.size()), 0.005) << "mean mask";
        EXPECT_LT(*std::max_element(mask.begin(), mask.end()), 0.1f) << "largest mask";
        Deinstantiate(fx);
    }
}

// [SECTION] A picture with its own alpha

// Keyed: the photo opaque left of a slanted cut (at 30 % of the width at the top, 50 % at
// the bottom), the rest transparent. The mask is the key, not the network's person: 1 on
// the grass at the left, 0 on the player at the right.
TEST_F(PersonMatte, AKeyedPicturesAlphaWins)
{
    ProbeRegistration probe(*host, FieldProbe());
    const Photo messi = Load("messi5.jpg");
    ASSERT_FALSE(messi.empty());
    Photo keyed = messi;
    for (int y = 0; y < keyed.height; ++y)
        for (int x = 0; x < keyed.width; ++x) {
            uint8_t* p = &keyed.rgba[(static_cast<size_t>(y) * keyed.width + x) * 4];
            if (x >= keyed.width * (0.3 + 0.2 * y / keyed.height))
                p[0] = p[1] = p[2] = p[3] = 0; // premultiplied transparent
        }
    void* fx = Start(320, 200);
    ASSERT_NE(fx, nullptr);
    const std::vector<float> mask = SettledMask(fx, Texture(keyed));
    EXPECT_GT(At(mask, {0.12, 0.88}), 0.98f) << "grass inside the key";
    EXPECT_GT(At(mask, {0.2, 0.1}), 0.98f) << "crowd inside the key";
    EXPECT_LT(At(mask, {0.53, 0.68}), 0.02f) << "the player outside the key";
    EXPECT_LT(At(mask, {0.9, 0.5}), 0.02f);
}

// Where the picture counts as keyed: a transparent hole in the middle of an opaque photo.
// From 2 % of the picture the alpha wins (the grass, opaque, is person); under 0.5 % the
// network's mask stands (the grass is not). Transparent bars at the sides, as around a
// picture fitted into a frame of another shape, are no key however wide.
TEST_F(PersonMatte, APictureCountsAsKeyedFromTwoPercentTransparentInsideIt)
{
    ProbeRegistration probe(*host, FieldProbe());
    const Photo messi = Load("messi5.jpg");
    ASSERT_FALSE(messi.empty());
    struct Case {
        const char* what;
        double transparentShare; // of the picture
        bool bars;               // at the left and right sides, the full height (else a square in the middle)
        bool alphaWins;
    };
    const Case cases[] = {
        {"a hole of 4 %", 0.04, false, true},
        {"a hole of 0.3 %", 0.003, false, false},
        {"bars of 20 % around the opaque picture", 0.2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Photo keyed = messi;
        const auto clear = [&](int x, int y) {
            std::fill_n(&keyed.rgba[(static_cast<size_t>(y) * keyed.width + x) * 4], 4, uint8_t{0});
        };
        if (c.bars) {
            const int bar = static_cast<int>(keyed.width * c.transparentShare / 2.0);
            for (int y = 0; y < keyed.height; ++y)
                for (int x = 0; x < bar; ++x) {
                    clear(x, y);
                    clear(keyed.width - 1 - x, y);
                }
        } else {
            const int side = static_cast<int>(std::sqrt(c.transparentShare * keyed.width * keyed.height));
            for (int y = (keyed.height - side) / 2; y < (keyed.height + side) / 2; ++y)
                for (int x = (keyed.width - side) / 2; x < (keyed.width + side) / 2; ++x) clear(x, y);
        }
        void* fx = Start(320, 200);
        ASSERT_NE(fx, nullptr);
        const float grass = At(SettledMask(fx, Texture(keyed)), {0.12, 0.88});
        if (c.alphaWins)
            EXPECT_GT(grass, 0.98f) << "the opaque grass is person under the key";
        else
            EXPECT_LT(grass, 0.02f) << "the network's mask, without the grass";
        Deinstantiate(fx);
    }
}

// [SECTION] Failure

TEST_F(PersonMatte, ADamagedModelReadsTheAlphaAndSaysWhyOnce)
{
    const auto& general = fx::segmentation::kSelfieSegmentationModel;
    const auto& landscape = fx::segmentation::kSelfieSegmentationLandscapeModel;
    const std::vector<unsigned char> whole(general.bytes, general.bytes + general.size);
    const std::vector<unsigned char> wideWhole(landscape.bytes, landscape.bytes + landscape.size);
    std::vector<unsigned char> garbled = wideWhole;
    for (size_t i = 64; i < garbled.size(); i += 97) garbled[i] ^= 0x5a;
    std::vector<unsigned char> notAModel(4096, 0x41);
    struct Case {
        const char* what;
        std::vector<unsigned char> general, landscape;
        bool ready;
    };
    const Case cases[] = {
        {"both truncated", {whole.begin(), whole.begin() + 5000}, {wideWhole.begin(), wideWhole.begin() + 77}, false},
        {"empty and garbled", {}, garbled, false},
        {"not a model and garbled", notAModel, garbled, false},
        // One model left serves every picture.
        {"the landscape one garbled", whole, garbled, true},
    };
    const Photo messi = Load("messi5.jpg");
    ASSERT_FALSE(messi.empty());
    const HostTexture input = Texture(messi);
    testing::internal::CaptureStderr();
    std::vector<std::string> reasons;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeConfig config = FieldProbe();
        config.replaceModels = true;
        config.generalModel = c.general;
        config.landscapeModel = c.landscape;
        ProbeRegistration probe(*host, config);
        void* first = Start(320, 200);
        void* second = Start(320, 200);
        ASSERT_TRUE(first && second) << "instantiate never fails for the network";
        EXPECT_EQ(AsProbe(first)->PersonMatteReady(), c.ready);
        const std::string reason = AsProbe(first)->PersonMatteFailure();
        EXPECT_NE(reason.find("test landscape model"), std::string::npos) << reason;
        EXPECT_EQ(reason.find("test general model") != std::string::npos, !c.ready) << reason;
        reasons.push_back(reason);
        const std::vector<float> mask = SettledMask(first, input);
        if (c.ready) {
            EXPECT_LT(At(mask, {0.12, 0.88}), 0.15f) << "the general model finds the grass is no person";
            EXPECT_GT(At(mask, {0.45, 0.45}), 0.7f);
        } else {
            // Exactly the alpha: the opaque photo is all person.
            for (const float m : mask) ASSERT_NEAR(m, 1.0f, 1e-3f);
        }
        Deinstantiate(first);
        Deinstantiate(second);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Every reason was said, each once in the process however many instances read it.
    for (const std::string& reason : reasons) {
        size_t from = 0;
        for (size_t end; from < reason.size(); from = end + 2) {
            end = std::min(reason.find("; ", from), reason.size());
            const std::string line = "Person (auto): " + reason.substr(from, end - from) + "\n";
            const size_t at = said.find(line);
            EXPECT_NE(at, std::string::npos) << line << " in " << said;
            EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "said twice: " << line;
        }
    }
    const std::string fallback = "reads the alpha (VexaAlpha) instead\n";
    EXPECT_NE(said.find(fallback), std::string::npos) << said;
    EXPECT_EQ(said.find(fallback, said.find(fallback) + 1), std::string::npos) << said;
}

// The field-size targets made but the matte's history refused (a driver out of memory):
// no half-made matte is drawn, Person (auto) reads the alpha exactly, without a GL
// error, and the refused size is not tried again frame after frame.
TEST_F(PersonMatte, HistoryTargetsThatCannotBeMadeReadTheAlpha)
{
    ProbeConfig config = FieldProbe();
    config.personMatteHistoryFails = true;
    ProbeRegistration probe(*host, config);
    const Photo messi = Load("messi5.jpg");
    ASSERT_FALSE(messi.empty());
    const HostTexture input = Texture(messi);
    void* fx = Start(320, 200);
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(AsProbe(fx)->PersonMatteReady()) << AsProbe(fx)->PersonMatteFailure();
    std::vector<float> mask = Mask(fx, input);
    const unsigned long long created = ffglex::RenderTarget::CreatedObjectCount();
    mask = SettledMask(fx, input);
    EXPECT_EQ(ffglex::RenderTarget::CreatedObjectCount(), created) << "targets made again in every frame";
    // The opaque photo's alpha: all person, the grass too.
    for (const float m : mask) ASSERT_NEAR(m, 1.0f, 1e-3f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Deinstantiate(fx);
}

// [SECTION] GL objects

// Person (auto) turned on after frames without it, and a picture whose aspect changes
// between the two models, make no GL object and look up no uniform in the frame.
TEST_F(PersonMatte, TurningItOnAndChangingModelsMakesNothingInTheFrame)
{
    ProbeRegistration probe(*host, FieldProbe());
    const Photo messi = Load("messi5.jpg");
    ASSERT_FALSE(messi.empty());
    // 548 x 342 allocated; used whole (wide: the landscape model) or its left 300 columns
    // (taller than 3:2: the general model).
    const HostTexture texture = Texture(messi);
    FFGLTextureStruct wide = TextureRecord(texture), narrow = wide;
    narrow.Width = 300;
    void* fx = Start(320, 200);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Mask_Source", 0.0f), FF_SUCCESS);
    HostFramebuffer output(320, 200, true);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(host->Process(fx, wide, output), FF_SUCCESS);

    const unsigned long long created = ffglex::RenderTarget::CreatedObjectCount();
    const unsigned long long lookups = ffglex::UniformLocationCache::LookupCount();
    const LiveObjects before = LiveObjects::Scan();
    ASSERT_EQ(host->SetParameter(fx, "Mask_Source", kPersonAuto), FF_SUCCESS);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(host->Process(fx, i % 3 == 2 ? narrow : wide, output), FF_SUCCESS);
    EXPECT_EQ(ffglex::RenderTarget::CreatedObjectCount(), created);
    EXPECT_EQ(ffglex::UniformLocationCache::LookupCount(), lookups);
    EXPECT_EQ(DifferingKinds(before, LiveObjects::Scan()), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// [SECTION] Steadiness

// A still picture gives the same mask frame after frame: exactly, from the person matte
// on; with the field's own smoothing at its default, which approaches its value through
// filtered taps, by less than 1e-4.
TEST_F(PersonMatte, AStillPictureGivesTheSameMaskEveryFrame)
{
    ProbeRegistration probe(*host, FieldProbe());
    const Photo messi = Load("messi5.jpg");
    ASSERT_FALSE(messi.empty());
    const HostTexture input = Texture(messi);
    for (const float edgeSmooth : {0.0f, 0.8f}) {
        SCOPED_TRACE(edgeSmooth);
        void* fx = Start(320, 200, edgeSmooth);
        ASSERT_NE(fx, nullptr);
        std::vector<float> previous;
        for (int frame = 0; frame < 10; ++frame) {
            const std::vector<float> mask = Mask(fx, input);
            // After the warm-up of the matte's history and of the field's.
            if (frame >= 4) {
                float largest = 0;
                for (size_t i = 0; i < mask.size(); ++i) largest = std::max(largest, std::abs(mask[i] - previous[i]));
                EXPECT_LE(largest, edgeSmooth > 0 ? 1e-4f : 0.0f) << "frame " << frame;
            }
            previous = mask;
        }
        Deinstantiate(fx);
    }
}

// The photo sliding right 8 pixels a frame, with the default field smoothing: the mask
// follows it as the network's schedule allows. The network runs on every
// kNetworkFrames-th picture and its matte is shown from the frame its run ends until the
// next one ends, so the mask's centre of mass lags the picture by kNetworkFrames - 1 to
// 2 kNetworkFrames - 2 frames, 1.5 (kNetworkFrames - 1) on average over whole runs once
// the first run on the moving picture has ended.
TEST_F(PersonMatte, AMovingPersonIsFollowedWithTheNetworksLag)
{
    ProbeRegistration probe(*host, FieldProbe());
    const Photo messi = Load("messi5.jpg");
    ASSERT_FALSE(messi.empty());
    const auto shifted = [&](int dx) {
        Photo moved = messi;
        for (int y = 0; y < messi.height; ++y)
            for (int x = 0; x < messi.width; ++x) {
                const int from = std::clamp(x - dx, 0, messi.width - 1);
                std::copy_n(&messi.rgba[(static_cast<size_t>(y) * messi.width + from) * 4], 4,
                            &moved.rgba[(static_cast<size_t>(y) * messi.width + x) * 4]);
            }
        return moved;
    };
    void* fx = Start(320, 200, 0.8f);
    ASSERT_NE(fx, nullptr);
    const auto centreX = [&](const std::vector<float>& mask) {
        double sum = 0, weight = 0;
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                sum += mask[static_cast<size_t>(y) * mWidth + x] * x;
                weight += mask[static_cast<size_t>(y) * mWidth + x];
            }
        return weight > 0 ? sum / weight : -1.0;
    };
    constexpr int kRuns = fx::pipeline::PersonMattePass::kNetworkFrames;
    const double pixelsPerPhotoPixel = static_cast<double>(mWidth) / messi.width;
    const double start = centreX(SettledMask(fx, Texture(messi)));
    ASSERT_GT(start, 0.0);
    // The network is not shift-invariant (its strided layers see the picture on another
    // grid after each shift): it alone moves the centre by up to about 2.5 pixels either
    // way, about half a step.
    const double step = 8 * pixelsPerPhotoPixel;
    const int frames = 4 * kRuns;
    double meanLag = 0;
    std::string lags;
    for (int frame = 1; frame <= frames; ++frame) {
        const double lag = (start + frame * step - centreX(Mask(fx, Texture(shifted(8 * frame))))) / step;
        lags += " " + std::to_string(lag).substr(0, 4);
        EXPECT_GT(lag, -0.7) << "frame " << frame;
        EXPECT_LT(lag, 2 * (kRuns - 1) + 0.7) << "frame " << frame;
        if (frame > kRuns) meanLag += lag / (frames - kRuns);
    }
    EXPECT_NEAR(meanLag, 1.5 * (kRuns - 1), 0.5) << "frames of lag:" << lags;
    std::printf("mask lag in frames on a picture moving %.1f field pixels a frame, network over %d frames:%s "
                "(mean %.2f)\n",
                step, kRuns, lags.c_str(), meanLag);
}

} // namespace
