/*
 * Drives an effect through a fixed synthetic clip and keeps its output at chosen frames as
 * records, which can be written to and read from compressed files. A full run has two passes: the
 * first appends one record with a picture for each kept frame, and the second swaps in a probe
 * effect and fills the fields of those same records by position, so the passes cannot be
 * reordered. The debris and relief runs make the picture pass only. The clip, the time and the
 * beat all come from the frame index, so runs can be compared.
 */
#include "GoldenSequence.h"

#include "SyntheticClip.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "fx/FXBase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace golden {
namespace {

// [SECTION] The field probe

// Draws the three fields side by side, texel for texel: columns 0..479 the mask field,
// 480..959 the motion field, 960..1439 the physics field.
constexpr char kFieldProbeBody[] = R"glsl(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int which = p.x / 480;
    ivec2 t = ivec2(p.x - which * 480, p.y);
    if (which == 0) fragColor = texelFetch(maskField, t, 0);
    else if (which == 1) fragColor = texelFetch(motionField, t, 0);
    else fragColor = texelFetch(physField, t, 0);
}
)glsl";

// The HUD's framework configuration (motion group, generic inertia, Scope default "Full
// Frame"), without a picture of its own. The reveal history still runs; only the main
// wrapper's reveal mix is compiled out, so the drawn texels are the fields themselves.
class FieldProbe : public FXBase {
public:
    FieldProbe()
    {
        // The shader text has to be built before it can be edited, since the define to switch off
        // is searched for in the finished fragment shader. Both spellings have the same length and
        // differ in the last digit only.
        BuildEffect(kFieldProbeBody, 0, 0, 2);
        std::string text = GetFragmentShader();
        const std::string on = "#define FX_MOTION_REVEAL 1", off = "#define FX_MOTION_REVEAL 0";
        const size_t at = text.find(on);
        if (at != std::string::npos) text.replace(at, on.size(), off);
        SetFragmentShader(text);
    }
};

// Factory handed to the plugin record in runFields. The new instance belongs to the caller.
FFResult createFieldProbe(CFFGLPlugin** instance)
{
    *instance = new FieldProbe();
    return FF_SUCCESS;
}

// [SECTION] Running the sequence

struct Setting {
    const char* name;
    float value;
};
// Applied by drive before the first frame of each run, to the HUD and the probe alike. A name the
// instance does not have is skipped, while a refused value ends the run.
constexpr Setting kSettings[] = {{"Inertia", 1.0f}, {"Motion_Mode", 1.0f}, {"Scope", 1.0f}, {"Studio_3D", 0.5f}};

bool isKept(int frame)
{
    for (int kept : kKeptFrames)
        if (kept == frame) return true;
    return false;
}

// Converts to a 16-bit half by moving the exponent bias from 127 to 15 and cutting the mantissa
// from 23 bits to 10. For example 1.5f has exponent 15 and mantissa 0x400000, which gives 0x3C00 |
// 0x200 = 0x3E00.
uint16_t floatToHalf(float value)
{
    uint32_t f = 0;
    std::memcpy(&f, &value, sizeof(f));
    const uint32_t sign = (f >> 16) & 0x8000u;
    const int exponent = static_cast<int>((f >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = f & 0x7FFFFFu;
    // Infinity keeps a zero mantissa. NaN becomes one quiet pattern, 0x7E00 plus the sign, so its
    // payload is lost.
    if (((f >> 23) & 0xFF) == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    // Too large for a half: 65536 is 2^16, its exponent becomes 31, and the result is infinity.
    if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
    if (exponent <= 0) {
        // Anything smaller than 2^-25 becomes a signed zero. 2^-25 itself has exponent -10, passes
        // this test and rounds up to the smallest half, 2^-24.
        if (exponent < -10) return static_cast<uint16_t>(sign);
        // A subnormal half has no implied leading one, so the bit is made explicit before the
        // shift. For 2^-15 the exponent is 0, the shift 14, and 0x800000 >> 14 = 512, which stands
        // for 512 * 2^-24.
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u) ++half; // round half up; field values are exact halves
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    // Bit 12 is the highest of the dropped bits. A carry may run on into the exponent, which is
    // still right: 65520 gives 0x7BFF, and adding one makes 0x7C00, infinity.
    if (mantissa & 0x1000u) ++half;
    return static_cast<uint16_t>(half);
}

// Drives one instance through the clip; `keep(frame, output)` runs after each kept frame,
// `before(frame)` before each frame (false stops the run).
template <class Keep, class Before>
bool drive(const testsupport::Host& host, void* fx, testsupport::HostFramebuffer& output, Keep&& keep, Before&& before,
           std::string& error)
{
    for (const Setting& s : kSettings) {
        if (host.ParameterIndex(s.name) >= 0 && host.SetParameter(fx, s.name, s.value) != FF_SUCCESS) {
            error = std::string("cannot set ") + s.name;
            return false;
        }
    }
    testsupport::SyntheticClip clip;
    clip.width = kWidth;
    clip.height = kHeight;
    // One texture serves the whole run. It starts without pixels and is filled by the upload
    // before each frame is processed.
    testsupport::HostTexture input = testsupport::HostTexture::Rgba8(kWidth, kHeight, nullptr);
    for (int i = 0; i < kFrames; ++i) {
        // Time is derived from the frame index and not from a clock, so each run sees the same
        // times.
        const double t = i / static_cast<double>(clip.fps);
        if (!before(i)) {
            error = "cannot change a parameter before frame " + std::to_string(i);
            return false;
        }
        input.Upload(clip.Frame(i).data());
        host.SetTime(fx, t);
        // At 120 beats a minute a bar of four beats lasts two seconds, so the phase is half the
        // time, wrapped to below 1. At t = 3 it is 0.5.
        host.SetBeat(fx, 120.0f, static_cast<float>(std::fmod(t * 0.5, 1.0)));
        // Cleared for each frame, so texels the effect leaves undrawn do not show the previous
        // frame.
        output.Clear(0, 0, 0, 0);
        if (host.Process(fx, input, output) != FF_SUCCESS) {
            error = "frame " + std::to_string(i) + " failed";
            return false;
        }
        if (isKept(i)) keep(i, output);
    }
    return true;
}

// The sample grid of the three fields, out of the probe's 1440 x 270 float read-back.
void keepFields(const std::vector<float>& texels, int offset, FrameRecord& record)
{
    for (int f = 0; f < 3; ++f) {
        std::vector<uint16_t>& field = record.fields[f];
        field.clear();
        // The offset shifts the grid in both directions. Every sample adds four halves, and the
        // total must equal fieldValues() or WriteRecord rejects the record.
        for (int y = offset; y < kFieldHeight; y += kFieldStride) {
            for (int x = offset; x < kFieldWidth; x += kFieldStride) {
                // A row holds the three fields side by side, four floats to a texel. With fields
                // 480 wide, field 1 at x = 2, y = 1 starts at (1440 + 480 + 2) * 4 = 7688.
                const size_t at = (static_cast<size_t>(y) * 3 * kFieldWidth + f * kFieldWidth + x) * 4;
                for (int c = 0; c < 4; ++c) field.push_back(floatToHalf(texels[at + c]));
            }
        }
    }
}

bool noChange(int) { return true; }

// The HUD's pictures at the kept frames; `before(fx, frame)` runs before each frame.
template <class Before>
bool runPictures(const testsupport::Host& host, std::vector<FrameRecord>& records, Before&& before, std::string& error)
{
    void* fx = host.Instantiate(kWidth, kHeight);
    if (!fx) return error = "cannot instantiate the HUD", false;
    testsupport::HostFramebuffer output(kWidth, kHeight);
    // The result is kept instead of returned at once, so the instance is also released when the
    // run fails.
    const bool ok = drive(
        host, fx, output,
        [&](int frame, const testsupport::HostFramebuffer& out) {
            // The fields stay empty here, and records are appended in frame order. runFields
            // relies on that order.
            FrameRecord record;
            record.frame = frame;
            record.picture = out.ReadRgba8();
            records.push_back(std::move(record));
        },
        [&](int frame) { return before(fx, frame); }, error);
    host.Deinstantiate(fx);
    return ok;
}

// Needs records that already hold one entry for each kept frame, in the order drive reaches them,
// because it fills them by position and adds none.
bool runFields(const testsupport::Host& host, std::vector<FrameRecord>& records, std::string& error)
{
    bool ok = false;
    {
        CFFGLPluginInfo probeRecord(&createFieldProbe, "GFLD", "Field probe", 2, 1, 1, 0, FF_EFFECT, "", "");
        // The host is restarted while the probe's record exists, so that the next instance it
        // makes is the probe and not the module's own effect.
        host.Deinitialise();
        host.Initialise();
        void* fx = host.Instantiate(kWidth, kHeight); // stored viewport 320 x 180: field 480 x 270
        ok = fx != nullptr;
        if (!ok) error = "cannot instantiate the field probe";
        if (ok) {
            testsupport::HostFramebuffer output(3 * kFieldWidth, kFieldHeight, true);
            size_t next = 0;
            ok = drive(
                host, fx, output,
                [&](int, const testsupport::HostFramebuffer& out) {
                    // The grid moves by one texel with each kept frame and wraps at the stride, so
                    // successive records sample different texels: the first from 0, the second
                    // from 1.
                    const int offset = static_cast<int>(next % kFieldStride);
                    keepFields(out.ReadFloat(), offset, records[next++]);
                },
                noChange, error);
            host.Deinstantiate(fx);
        }
        // Shut down inside the block, while the probe's record is still alive. The record goes out
        // of scope at the closing brace.
        host.Deinitialise();
    }
    // The module's own effect again for whoever calls next, once the probe's record is
    // gone (with it still registered, the host would make the probe again).
    host.Initialise();
    return ok;
}

// [SECTION] Files

constexpr char kMagic[8] = {'V', 'G', 'L', 'D', '0', '0', '0', '1'};

size_t pictureBytes() { return static_cast<size_t>(kWidth) * kHeight * 4; }
size_t fieldValues() { return static_cast<size_t>(kSampleWidth) * kSampleHeight * 4; }
// The picture at one byte a channel, then three fields at two bytes a value. Files carry no
// length, so this is what a reader expects.
size_t payloadBytes() { return pictureBytes() + 3 * fieldValues() * 2; }

// A file: the magic, the frame number, the zlib-compressed payload.
bool writePayload(const std::string& path, int32_t frame, const std::vector<uint8_t>& payload)
{
    // compressBound gives the worst case, which sizes the buffer. compress2 then lowers packedSize
    // to the real length, and only that many bytes are written.
    uLongf packedSize = compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, payload.data(), static_cast<uLong>(payload.size()), 9) != Z_OK)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The frame number is written as raw bytes in the machine's own byte order, and readPayload
    // copies it back the same way.
    bool ok = std::fwrite(kMagic, 1, sizeof(kMagic), file) == sizeof(kMagic) &&
        std::fwrite(&frame, sizeof(frame), 1, file) == 1 &&
        std::fwrite(packed.data(), 1, packedSize, file) == packedSize;
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // because buffered data may reach the disk only then.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// Reads a file whose payload has exactly payload.size() bytes.
bool readPayload(const std::string& path, int& frame, std::vector<uint8_t>& payload)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    const size_t header = sizeof(kMagic) + sizeof(int32_t);
    // The header is 8 + 4 = 12 bytes, and a file that ends there has no payload, hence the <=.
    if (bytes.size() <= header || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) return false;
    int32_t stored = 0;
    std::memcpy(&stored, bytes.data() + sizeof(kMagic), sizeof(stored));
    // Goes in as the room available and comes back as the bytes produced. A longer payload makes
    // uncompress fail, and a shorter one is caught by the comparison with payload.size().
    uLongf size = static_cast<uLongf>(payload.size());
    if (uncompress(payload.data(), &size, bytes.data() + header, static_cast<uLong>(bytes.size() - header)) != Z_OK ||
        size != payload.size())
        return false;
    // Set only after all checks have passed, so a failed read leaves the caller's frame number as
    // it was.
    frame = stored;
    return true;
}

} // namespace

const char* FieldName(Field field)
{
    switch (field) {
    case Field::Mask:
        return "mask";
    case Field::Motion:
        return "motion";
    default:
        return "physics";
    }
}

bool RunSequence(const testsupport::Host& host, std::vector<FrameRecord>& records, std::string& error)
{
    // Set before the instance is created, and the last argument replaces a value already in the
    // environment.
    setenv("FX_DEMO_CLOCK", "1", 1);
    records.clear();
    return runPictures(
               host, records, [](void*, int) { return true; }, error) &&
        runFields(host, records, error);
}

bool RunDebrisSequence(const testsupport::Host& host, std::vector<FrameRecord>& records, std::string& error)
{
    setenv("FX_DEMO_CLOCK", "1", 1);
    records.clear();
    return runPictures(
        host, records,
        [&](void* fx, int frame) {
            // Debris is switched on once, before frame 0. On later frames the first operand is
            // true and the call is skipped.
            bool ok = frame > 0 || host.SetParameter(fx, "Debris", 1.0f) == FF_SUCCESS;
            // A change takes effect from its own frame on, since this runs before that frame is
            // processed. After one failure no further change is tried, and drive ends the run.
            for (const MaterialChange& change : kDebrisMaterials)
                if (change.frame == frame) ok = ok && host.SetParameter(fx, "Material", change.material) == FF_SUCCESS;
            return ok;
        },
        error);
}

bool RunReliefSequence(const testsupport::Host& host, std::vector<FrameRecord>& records, std::string& error)
{
    setenv("FX_DEMO_CLOCK", "1", 1);
    records.clear();
    return runPictures(
        host, records,
        [&](void* fx, int frame) {
            bool ok = true;
            // drive has already applied kSettings by this point, so a relief setting of the same
            // name wins.
            if (frame == 0)
                for (const ReliefSetting& s : kReliefSettings)
                    ok = ok && host.SetParameter(fx, s.name, s.value) == FF_SUCCESS;
            return ok;
        },
        error);
}

namespace {
std::string numberedPath(const std::string& dir, const char* stem, int frame)
{
    char name[48];
    // Two digits at least, with a leading zero: stem "frame" and frame 7 give "/frame_07.golden".
    std::snprintf(name, sizeof(name), "/%s_%02d.golden", stem, frame);
    return dir + name;
}
} // namespace

std::string RecordPath(const std::string& dir, int frame) { return numberedPath(dir, "frame", frame); }

bool WriteRecord(const std::string& path, const FrameRecord& record)
{
    if (record.picture.size() != pictureBytes()) return false;
    // The picture comes first, and the field planes are appended behind it. A field of the wrong
    // size returns before any file is opened.
    std::vector<uint8_t> payload(record.picture);
    for (const auto& field : record.fields) {
        if (field.size() != fieldValues()) return false;
        // Planes of one byte of one channel compress far better than interleaved halves.
        for (int shift : {8, 0})
            for (int c = 0; c < 4; ++c)
                for (size_t i = static_cast<size_t>(c); i < field.size(); i += 4)
                    payload.push_back(static_cast<uint8_t>(field[i] >> shift));
    }
    return writePayload(path, record.frame, payload);
}

bool ReadRecord(const std::string& path, FrameRecord& record)
{
    std::vector<uint8_t> payload(payloadBytes());
    if (!readPayload(path, record.frame, payload)) return false;
    record.picture.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(pictureBytes()));
    const uint8_t* p = payload.data() + pictureBytes();
    for (auto& field : record.fields) {
        // Starts at zero because the two bytes of each value are merged in by OR, in separate
        // passes.
        field.assign(fieldValues(), 0);
        // Must walk the bytes in the same order as WriteRecord: the high bytes of all four
        // channels, then the low ones. A value 0x3C00 returns as 0x3C << 8 in the first pass and
        // 0x00 in the second.
        for (int shift : {8, 0})
            for (int c = 0; c < 4; ++c)
                for (size_t i = static_cast<size_t>(c); i < field.size(); i += 4)
                    field[i] = static_cast<uint16_t>(field[i] | (*p++ << shift));
    }
    return true;
}

std::string DebrisRecordPath(const std::string& dir, int frame) { return numberedPath(dir, "debris", frame); }

std::string ReliefRecordPath(const std::string& dir, int frame) { return numberedPath(dir, "relief", frame); }

// Stores the picture alone and ignores the fields. The header is the same as for a full record, so
// only the payload length tells the two kinds of file apart.
bool WritePictureRecord(const std::string& path, const FrameRecord& record)
{
    if (record.picture.size() != pictureBytes()) return false;
    return writePayload(path, record.frame, record.picture);
}

bool ReadPictureRecord(const std::string& path, FrameRecord& record)
{
    // Sized for a picture only, so a full record is refused here. The record's fields are left
    // untouched.
    std::vector<uint8_t> payload(pictureBytes());
    if (!readPayload(path, record.frame, payload)) return false;
    record.picture = std::move(payload);
    return true;
}

float HalfToFloat(uint16_t bits)
{
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    float value;
    // Zero and subnormals count in steps of 2^-24. Normal values put the leading one back: 0x3C00
    // has exponent 15 and mantissa 0, so 1024 * 2^(15 - 25) = 1.
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    // The sign is applied last and so also reaches zero and infinity: 0x8000 gives -0.
    return (bits & 0x8000) ? -value : value;
}

} // namespace golden
