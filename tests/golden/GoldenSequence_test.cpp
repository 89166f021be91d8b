// The frame against golden results recorded from an earlier implementation: the HUD's
// picture and the mask, motion and physics fields of a fixed 90-frame sequence, and the
// pictures of the same sequence with the debris layer on and with both reliefs up (see
// GoldenSequence.h). Work meant to keep the picture (refactoring, optimising) must stay
// within these bounds; make_golden remakes the files when a change is meant to move it.
#include "GoldenSequence.h"
#include "LinkedPluginTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Pictures: within 1/255 on at least 99.9 % of pixels, never beyond 4/255.
constexpr int kPictureNear = 1;
constexpr int kPictureFar = 4;
constexpr double kPictureNearShare = 0.999;

// Fields are stored as half floats (11 significant bits, so one rounding step is 2^-11
// to 2^-10 of the value), rounded from the 32-bit fields. A pass that computes the same
// formula in another order, or another driver, may land a texel on the neighbouring
// half, and the temporal passes (field stabilisation, motion trail, spring) carry a
// difference for a few frames; four steps cover that. Near zero
// the half's own steps are far finer than anything the 8-bit input can express (1/255),
// so an absolute 2^-12 stands for "no visible difference".
constexpr double kFieldRelative = 4.0 / 1024.0;
constexpr double kFieldAbsolute = 1.0 / 4096.0;
// Thresholded decisions (flow confidence, motion band) may flip on a few texels where
// the value sits on the edge; such a texel may then differ more, but never by more than
// a visible amount, and not on more than 0.1 % of the values.
constexpr double kFieldNearShare = 0.999;
constexpr double kFieldFar = 1.0 / 32.0;

class GoldenSequence : public testsupport::LinkedPluginTest {
protected:
    // A run through the linked module, made once for all tests of the program.
    template <bool (*Run)(const testsupport::Host&, std::vector<golden::FrameRecord>&, std::string&)>
    const std::vector<golden::FrameRecord>& RunOnce()
    {
        static std::vector<golden::FrameRecord> records;
        static std::string error;
        static bool ran = false;
        if (!ran) {
            ran = true;
            if (!Run(*host, records, error)) records.clear();
        }
        EXPECT_FALSE(records.empty()) << error;
        return records;
    }
    const std::vector<golden::FrameRecord>& Current() { return RunOnce<&golden::RunSequence>(); }
    const std::vector<golden::FrameRecord>& CurrentDebris() { return RunOnce<&golden::RunDebrisSequence>(); }
    const std::vector<golden::FrameRecord>& CurrentRelief() { return RunOnce<&golden::RunReliefSequence>(); }

    static golden::FrameRecord StoredPicture(std::string (*path)(const std::string&, int), int frame, const char* run)
    {
        golden::FrameRecord record;
        EXPECT_TRUE(golden::ReadPictureRecord(path(VIVOR_GOLDEN_DIR, frame), record))
            << "no golden " << run << " file for frame " << frame;
        return record;
    }
    static golden::FrameRecord StoredDebris(int frame)
    {
        return StoredPicture(&golden::DebrisRecordPath, frame, "debris");
    }
    static golden::FrameRecord StoredRelief(int frame)
    {
        return StoredPicture(&golden::ReliefRecordPath, frame, "relief");
    }

    static golden::FrameRecord Stored(int frame)
    {
        golden::FrameRecord record;
        EXPECT_TRUE(golden::ReadRecord(golden::RecordPath(VIVOR_GOLDEN_DIR, frame), record))
            << "no golden file for frame " << frame;
        return record;
    }
};

// Comparisons against empty files would pass anything: the stored frames must show the
// figure, and its motion and body velocity.
TEST_F(GoldenSequence, StoredFramesHoldAMovingFigure)
{
    for (int frame : golden::kKeptFrames) {
        const golden::FrameRecord stored = Stored(frame);
        size_t drawn = 0, moving = 0, velocity = 0;
        for (size_t p = 3; p < stored.picture.size(); p += 4) drawn += stored.picture[p] > 0;
        const auto& motion = stored.fields[static_cast<int>(golden::Field::Motion)];
        const auto& physics = stored.fields[static_cast<int>(golden::Field::Physics)];
        for (size_t i = 0; i < motion.size(); i += 4) moving += golden::HalfToFloat(motion[i]) > 0.1f;
        for (size_t i = 0; i < physics.size(); i += 4) velocity += std::fabs(golden::HalfToFloat(physics[i])) > 0.01f;
        EXPECT_GT(drawn, stored.picture.size() / 4 / 20) << "frame " << frame;
        EXPECT_GT(moving, motion.size() / 4 / 100) << "frame " << frame;
        EXPECT_GT(velocity, physics.size() / 4 / 100) << "frame " << frame;
    }
}

// Pixels of two pictures of one size that differ by more than 8/255 in some channel.
size_t PixelsApart(const golden::FrameRecord& a, const golden::FrameRecord& b)
{
    EXPECT_EQ(a.picture.size(), b.picture.size()) << "frame " << a.frame;
    if (a.picture.size() != b.picture.size()) return 0;
    size_t differ = 0;
    for (size_t p = 0; p < a.picture.size(); p += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(a.picture[p + c] - b.picture[p + c]));
        differ += d > 8;
    }
    return differ;
}

// The debris run's stored frames show pieces: they differ from the run without the
// layer in a good number of pixels, in all three kept frames (three materials).
TEST_F(GoldenSequence, StoredDebrisFramesShowPieces)
{
    for (int frame : golden::kKeptFrames)
        EXPECT_GT(PixelsApart(Stored(frame), StoredDebris(frame)), 200u) << "frame " << frame;
}

// The relief run's stored frames show the lighting: across much of the figure, not only
// along its outline (the studio relief's tube and shadow alone would give that).
TEST_F(GoldenSequence, StoredReliefFramesShowTheLighting)
{
    const size_t pixels = golden::kWidth * golden::kHeight;
    for (int frame : golden::kKeptFrames)
        EXPECT_GT(PixelsApart(Stored(frame), StoredRelief(frame)), pixels / 20) << "frame " << frame;
}

void ExpectPictureWithinRounding(const golden::FrameRecord& now, const golden::FrameRecord& then, const char* run)
{
    ASSERT_EQ(now.picture.size(), then.picture.size()) << run << " frame " << now.frame;
    size_t near = 0, pixels = now.picture.size() / 4;
    int worst = 0;
    for (size_t p = 0; p < pixels; ++p) {
        int pixelWorst = 0;
        for (int c = 0; c < 4; ++c)
            pixelWorst = std::max(pixelWorst, std::abs(now.picture[4 * p + c] - then.picture[4 * p + c]));
        near += pixelWorst <= kPictureNear;
        worst = std::max(worst, pixelWorst);
    }
    size_t same = 0;
    for (size_t i = 0; i < now.picture.size(); ++i) same += now.picture[i] == then.picture[i];
    std::printf("%s frame %d picture: %zu of %zu values differ, largest by %d/255\n", run, now.frame,
                now.picture.size() - same, now.picture.size(), worst);
    EXPECT_GE(static_cast<double>(near) / pixels, kPictureNearShare)
        << run << " frame " << now.frame << ": " << pixels - near << " pixels differ by more than 1/255";
    EXPECT_LE(worst, kPictureFar) << run << " frame " << now.frame;
}

TEST_F(GoldenSequence, DebrisPicturesStayWithinRounding)
{
    for (const golden::FrameRecord& now : CurrentDebris())
        ExpectPictureWithinRounding(now, StoredDebris(now.frame), "debris");
}

TEST_F(GoldenSequence, ReliefPicturesStayWithinRounding)
{
    for (const golden::FrameRecord& now : CurrentRelief())
        ExpectPictureWithinRounding(now, StoredRelief(now.frame), "relief");
}

TEST_F(GoldenSequence, PicturesStayWithinRounding)
{
    for (const golden::FrameRecord& now : Current()) ExpectPictureWithinRounding(now, Stored(now.frame), "plain");
}

TEST_F(GoldenSequence, FieldsStayWithinHalfFloatRounding)
{
    for (const golden::FrameRecord& now : Current()) {
        const golden::FrameRecord then = Stored(now.frame);
        for (golden::Field field : golden::kFields) {
            const auto& a = now.fields[static_cast<int>(field)];
            const auto& b = then.fields[static_cast<int>(field)];
            ASSERT_EQ(a.size(), b.size()) << golden::FieldName(field);
            size_t near = 0, same = 0;
            double worst = 0.0;
            for (size_t i = 0; i < a.size(); ++i) {
                same += a[i] == b[i];
                const double got = golden::HalfToFloat(a[i]), want = golden::HalfToFloat(b[i]);
                const double d = std::fabs(got - want);
                near += d <= kFieldAbsolute + kFieldRelative * std::fabs(want);
                worst = std::max(worst, std::isfinite(d) ? d : 1e30);
            }
            std::printf("frame %d %s field: %zu of %zu values differ, largest by %g\n", now.frame,
                        golden::FieldName(field), a.size() - same, a.size(), worst);
            EXPECT_GE(static_cast<double>(near) / a.size(), kFieldNearShare)
                << golden::FieldName(field) << " field, frame " << now.frame << ": " << a.size() - near
                << " values beyond rounding";
            EXPECT_LE(worst, kFieldFar) << golden::FieldName(field) << " field, frame " << now.frame;
        }
    }
}

} // namespace
