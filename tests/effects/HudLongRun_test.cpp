// The HUD's animation after days of running: the scan line, measured on the picture,
// moves by the same step every frame at a week-old clock as just after the instance was
// made. The plugin is linked into the test so that its monotonic clock source can be
// replaced; this program runs without FX_DEMO_CLOCK.
#include "LinkedPluginTest.h"
#include "Pixels.h"
#include "TestClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

namespace {

using testsupport::kSecondNs;
constexpr int64_t kDayNs = 86400 * kSecondNs;

// A tall, narrow output: the line sweeps its 960 rows in 4 s, 4 rows a frame at 60 fps.
constexpr int kWidth = 16;
constexpr int kHeight = 960;
constexpr double kRowsPerFrame = kHeight * 0.25 / 60.0;

// Row of the scan line: the centroid of each row's green above the rows of the same
// parity without it (the interlace darkens every odd row, the line included).
double ScanLineRow(const std::vector<float>& rgba)
{
    std::vector<double> rows(kHeight, 0.0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) rows[static_cast<size_t>(y)] += testsupport::At(rgba, kWidth, x, y).g;
    double base[2];
    for (int parity = 0; parity < 2; ++parity) {
        std::vector<double> same;
        for (int y = parity; y < kHeight; y += 2) same.push_back(rows[static_cast<size_t>(y)]);
        std::nth_element(same.begin(), same.begin() + static_cast<long>(same.size() / 2), same.end());
        base[parity] = same[same.size() / 2];
    }
    double weight = 0.0, sum = 0.0;
    for (int y = 0; y < kHeight; ++y) {
        const double excess = rows[static_cast<size_t>(y)] / base[y % 2] - 1.0;
        if (excess <= 0.01) continue;
        weight += excess;
        sum += excess * y;
    }
    return weight > 0.0 ? sum / weight : -1.0;
}

double MeanDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(static_cast<double>(a[i]) - b[i]);
    return sum / static_cast<double>(a.size());
}

class HudLongRun : public testsupport::LinkedPluginTest {
protected:
    testsupport::TestClock clock{2 * kDayNs};

    struct Run {
        std::vector<double> steps;       // scan-line rows moved, frame to frame
        std::vector<double> differences; // mean change of the picture, frame to frame
    };

    // 20 frames at 60 fps of an instance `age` after it was made, over a still grey; from
    // frame `setBack` on, the clock source reads an hour earlier.
    Run FramesAt(int64_t age, int setBack = -1)
    {
        const int64_t made = clock.Get();
        void* fx = Instantiate(kWidth, kHeight);
        EXPECT_NE(fx, nullptr);
        if (!fx) return {};
        EXPECT_EQ(host->SetParameter(fx, "Boxes", 0.0f), FF_SUCCESS);
        EXPECT_EQ(host->SetParameter(fx, "Glitch", 0.0f), FF_SUCCESS);
        EXPECT_EQ(host->SetParameter(fx, "Scan", 1.0f), FF_SUCCESS);
        const HostTexture input = HostTexture::Rgba8Solid(kWidth, kHeight, 64, 64, 64, 255);
        HostFramebuffer output(kWidth, kHeight, true);

        Run run;
        std::vector<float> previous;
        double previousRow = -1.0;
        for (int n = 0; n < 20; ++n) {
            clock.Set(made + age + n * kSecondNs / 60 - (setBack >= 0 && n >= setBack ? 3600 * kSecondNs : 0));
            EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
            std::vector<float> picture = output.ReadFloat();
            const double row = ScanLineRow(picture);
            EXPECT_GE(row, 0.0) << "frame " << n << ": no scan line found";
            if (n >= 2) { // after the analysis' warm-up
                run.steps.push_back(std::fmod(row - previousRow + kHeight, kHeight));
                run.differences.push_back(MeanDifference(previous, picture));
            }
            previous = std::move(picture);
            previousRow = row;
        }
        Deinstantiate(fx);
        return run;
    }
};

} // namespace

TEST_F(HudLongRun, ScanLineMovesEveryFrameAtAWeekOldClockAsAtTheStart)
{
    const Run start = FramesAt(10 * kSecondNs);
    const Run week = FramesAt(7 * kDayNs);
    ASSERT_EQ(start.steps.size(), week.steps.size());
    ASSERT_FALSE(start.steps.empty());
    for (size_t i = 0; i < start.steps.size(); ++i) {
        EXPECT_NEAR(start.steps[i], kRowsPerFrame, 0.5) << "start, step " << i;
        EXPECT_NEAR(week.steps[i], kRowsPerFrame, 0.5) << "a week on, step " << i;
        EXPECT_GT(week.differences[i], 0.5 * start.differences[i]) << "a week on, step " << i;
        EXPECT_LT(week.differences[i], 2.0 * start.differences[i]) << "a week on, step " << i;
    }
}

TEST_F(HudLongRun, ScanLineNeitherGoesBackNorStopsWhenTheClockSourceStepsBackAnHour)
{
    const Run run = FramesAt(7 * kDayNs, 10);
    ASSERT_FALSE(run.steps.empty());
    for (size_t i = 0; i < run.steps.size(); ++i) {
        const int frame = static_cast<int>(i) + 2; // steps[i] ends at frame i + 2
        EXPECT_NEAR(run.steps[i], frame == 10 ? 0.0 : kRowsPerFrame, 0.5) << "frame " << frame;
    }
}
