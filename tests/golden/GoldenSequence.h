// The golden sequence: 90 frames of the built-in clip at 320 x 180 on the host's clock,
// with Inertia 1, Motion_Mode "Motion", Scope "Person" and Studio_3D 0.5. It records the
// HUD's final picture at a few frames and, through a probe effect that draws the raw
// field texels, the mask, motion and physics fields at the same frames. make_golden
// writes them under tests/data/; GoldenSequence_test compares a new run against them.
#pragma once

#include "TestHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace golden {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrames = 90;
constexpr int kFieldWidth = 480;
constexpr int kFieldHeight = 270; // 480 x 180 / 320
// Fields are kept on a grid of every third texel in each direction, starting at texel
// (k, k) for the k-th kept frame, so the three kept frames together touch every row and
// column and the files stay small (a field at full size is about 700 KB compressed).
constexpr int kFieldStride = 3;
constexpr int kSampleWidth = kFieldWidth / kFieldStride;
constexpr int kSampleHeight = kFieldHeight / kFieldStride;
// Frames whose picture and fields are kept: early (warm-up done), middle, last.
constexpr int kKeptFrames[] = {20, 50, 89};

enum class Field { Mask, Motion, Physics };
constexpr Field kFields[] = {Field::Mask, Field::Motion, Field::Physics};
const char* FieldName(Field field);

// One kept frame: the HUD picture (RGBA8, row 0 at the bottom) and the three fields on
// the sample grid (RGBA, the 32-bit field values rounded to half-float bit patterns).
struct FrameRecord {
    int frame = 0;
    std::vector<uint8_t> picture;
    std::vector<uint16_t> fields[3];
};

// The debris run: the same sequence with the debris layer on (Debris 1), its material
// switched while it runs so that the kept frames show three kinds of piece: Fragment
// chips from frame 0, Sparks streaks from frame 30, Digital blocks from frame 60.
struct MaterialChange {
    int frame;
    float material; // "Material" option index
};
constexpr MaterialChange kDebrisMaterials[] = {{0, 2.0f}, {30, 9.0f}, {60, 11.0f}};

// The relief run: the same sequence with both reliefs up: the light relief the HUD lays
// on its own colour (Volume_3D at full strength) and the studio relief over the finished picture
// (Studio_3D at full strength, where the plain run has 0.5). The motion reveal is on in
// both runs.
struct ReliefSetting {
    const char* name;
    float value;
};
constexpr ReliefSetting kReliefSettings[] = {{"Volume_3D", 1.0f}, {"Studio_3D", 1.0f}};

// Runs the sequence twice through `host` (the plugMain linked into this program): once
// with the module's HUD effect for the pictures, once with the field probe registered
// over it. Sets FX_DEMO_CLOCK, which the module reads once per process. False with
// `error` set when a call fails.
bool RunSequence(const testsupport::Host& host, std::vector<FrameRecord>& records, std::string& error);

// Runs the debris run through `host`; its records hold the picture only.
bool RunDebrisSequence(const testsupport::Host& host, std::vector<FrameRecord>& records, std::string& error);

// Runs the relief run through `host`; its records hold the picture only.
bool RunReliefSequence(const testsupport::Host& host, std::vector<FrameRecord>& records, std::string& error);

// The stored form: one file per kept frame, "<dir>/frame_NN.golden", zlib-compressed.
std::string RecordPath(const std::string& dir, int frame);
bool WriteRecord(const std::string& path, const FrameRecord& record);
bool ReadRecord(const std::string& path, FrameRecord& record);
// The debris run's pictures: "<dir>/debris_NN.golden", zlib-compressed, picture only.
std::string DebrisRecordPath(const std::string& dir, int frame);
// The relief run's pictures: "<dir>/relief_NN.golden", the same form.
std::string ReliefRecordPath(const std::string& dir, int frame);
bool WritePictureRecord(const std::string& path, const FrameRecord& record);
bool ReadPictureRecord(const std::string& path, FrameRecord& record);

// Half-float bits to float (the fields are compared as values).
float HalfToFloat(uint16_t bits);

} // namespace golden
