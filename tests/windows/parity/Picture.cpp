/*
 * Converts float texels to 8-bit pictures, stores them as PAM or PNG, reads PAM back, and measures
 * how far two pictures differ. In memory row 0 is the bottom row while both file formats start at
 * the top, so the writers go through ForEachRowTopFirst and ReadPam reverses the order again.
 * Files are built completely in memory and written in one go by WriteAll. The PNG writer needs no
 * compression library: it emits stored blocks and computes both checksums itself.
 */
#include "Picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace parity {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    // Closing comes first in the condition so that it happens even after a short write. Its result
    // counts because buffered bytes may reach the disk only now.
    return std::fclose(raw) == 0 && written;
}

// Rows of the picture, top first.
template <typename Emit>
void ForEachRowTopFirst(const Picture& picture, Emit emit)
{
    const size_t stride = static_cast<size_t>(picture.width) * 4;
    for (int y = picture.height - 1; y >= 0; --y) emit(&picture.rgba[static_cast<size_t>(y) * stride], stride);
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Table-driven CRC-32 as PNG uses it. The inversion on entry undoes the one on exit, so passing an
// earlier result as crc continues that checksum over more data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The length field counts the data alone, while the checksum covers type and data, so start is
// taken after the length. An empty chunk such as IEND still gets a checksum over its four type
// bytes.
void PutChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data)
{
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian(png, Crc32(&png[start], png.size() - start));
}

} // namespace

// The texel count must match the size exactly; otherwise a default Picture is returned.
Picture Quantise(int width, int height, const std::vector<float>& texels)
{
    Picture picture;
    if (width <= 0 || height <= 0 || texels.size() != Picture::ByteCount(width, height)) return picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(texels.size());
    for (size_t i = 0; i < texels.size(); ++i) {
        // Non-finite values become 0 before the cast, since clamp does not remove NaN. For
        // ordinary values rounding is to nearest: 0.5 gives 127.5 and is stored as 128.
        const float v = std::isfinite(texels[i]) ? std::clamp(texels[i], 0.0f, 1.0f) : 0.0f;
        picture.rgba[i] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
    return picture;
}

bool WritePam(const std::string& path, const Picture& picture)
{
    if (!picture) return false;
    const std::string header = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " +
        std::to_string(picture.height) + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    ForEachRowTopFirst(picture, [&](const uint8_t* row, size_t size) { bytes.insert(bytes.end(), row, row + size); });
    return WriteAll(path, bytes);
}

// Accepts the header layout that WritePam produces, with the fields in any order, and returns a
// default Picture on every failure. The file closes itself on each return.
Picture ReadPam(const std::string& path)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return {};
    Picture picture;
    int depth = 0, maxval = 0;
    char line[128];
    if (!std::fgets(line, sizeof line, file.get()) || std::strcmp(line, "P7\n") != 0) return {};
    while (std::fgets(line, sizeof line, file.get()) && std::strcmp(line, "ENDHDR\n") != 0) {
        char key[32] = {};
        long value = 0;
        // Lines that are not a word followed by a number, such as TUPLTYPE, are skipped.
        if (std::sscanf(line, "%31s %ld", key, &value) != 2) continue;
        // Bounds each number to 65536 before it is narrowed to int and used for the buffer size.
        if (value < 0 || value > 1 << 16) return {};
        if (!std::strcmp(key, "WIDTH")) picture.width = static_cast<int>(value);
        if (!std::strcmp(key, "HEIGHT")) picture.height = static_cast<int>(value);
        if (!std::strcmp(key, "DEPTH")) depth = static_cast<int>(value);
        if (!std::strcmp(key, "MAXVAL")) maxval = static_cast<int>(value);
    }
    // Depth and maxval start at 0, so a header without those lines is rejected here as well.
    if (depth != 4 || maxval != 255 || picture.width <= 0 || picture.height <= 0) return {};
    const size_t stride = static_cast<size_t>(picture.width) * 4;
    picture.rgba.resize(Picture::ByteCount(picture.width, picture.height));
    // The first row in the file goes to the highest y. A file that ends early yields no picture
    // instead of a partly filled one.
    for (int y = picture.height - 1; y >= 0; --y)
        if (std::fread(&picture.rgba[static_cast<size_t>(y) * stride], 1, stride, file.get()) != stride) return {};
    return picture;
}

bool WritePng(const std::string& path, const Picture& picture)
{
    if (!picture) return false;
    // Scanlines with filter byte 0, wrapped in zlib's stored blocks (at most 65535 bytes each).
    std::vector<uint8_t> raw;
    ForEachRowTopFirst(picture, [&](const uint8_t* row, size_t size) {
        raw.push_back(0);
        raw.insert(raw.end(), row, row + size);
    });
    std::vector<uint8_t> zlib = {0x78, 0x01};
    // A 320 x 180 picture gives 180 x 1281 = 230580 raw bytes, which makes three full blocks and a
    // last one of 33975.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t size = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + size == raw.size();
        zlib.push_back(last ? 1 : 0);
        // Block length and its complement are stored low byte first: 33975 is 0x84B7, written as
        // B7 84 and then 48 7B.
        zlib.push_back(static_cast<uint8_t>(size));
        zlib.push_back(static_cast<uint8_t>(size >> 8));
        zlib.push_back(static_cast<uint8_t>(~size));
        zlib.push_back(static_cast<uint8_t>(~size >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        if (last) break;
    }
    uint32_t a = 1, b = 0; // Adler-32 of the uncompressed bytes
    for (uint8_t byte : raw) {
        // Reducing at every byte keeps both sums below 65536, so they fit side by side in the
        // 32-bit result.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // Unlike the block lengths, this checksum is stored high byte first.
    PutBigEndian(zlib, (b << 16) | a);

    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(picture.width));
    PutBigEndian(header, static_cast<uint32_t>(picture.height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter choice, no interlace
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return WriteAll(path, png);
}

// A pixel is judged by its worst channel, alpha included: differences of 2, 0, 3 and 0 count as 3
// and miss a tolerance of 2. Pictures of different size are not compared, and the default result
// is returned.
Difference Compare(const Picture& a, const Picture& b, int tolerance)
{
    Difference result;
    if (!a || !b || a.width != b.width || a.height != b.height) return result;
    size_t within = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        if (worst <= tolerance) ++within;
        result.largest = std::max(result.largest, worst);
    }
    result.withinTolerance = static_cast<double>(within) / static_cast<double>(a.rgba.size() / 4);
    return result;
}

Picture DifferencePicture(const Picture& a, const Picture& b, int gain)
{
    Picture out;
    if (!a || !b || a.width != b.width || a.height != b.height) return out;
    out = a;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        const int alpha = std::abs(int(a.rgba[i + 3]) - int(b.rgba[i + 3]));
        for (size_t c = 0; c < 3; ++c) {
            // An alpha difference is raised into all three colours because the output is opaque
            // and could not show it otherwise. With colour off by 1, alpha by 3 and a gain of 32,
            // the channel becomes 96.
            const int d = std::max(std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])), alpha) * gain;
            out.rgba[i + c] = static_cast<uint8_t>(std::min(d, 255));
        }
        out.rgba[i + 3] = 255;
    }
    return out;
}

} // namespace parity
