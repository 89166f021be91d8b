// What a host reads about the module before it makes an instance: the plugin version,
// which is the project's (CMake project version), and the thumbnail for its effect
// browser, asked in two calls (size with a null buffer, then the pixels), which must be
// the stored picture host/Thumbnail.pam byte for byte.
#include "PluginTest.h"
#include "VivorVersion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct StoredPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgba; // rows from the top
};

// An RGBA PAM with MAXVAL 255; empty when the file is anything else.
StoredPicture ReadPam(const std::string& path)
{
    StoredPicture picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return picture;
    char line[128];
    int depth = 0, maxval = 0;
    bool header = std::fgets(line, sizeof line, file) && std::strcmp(line, "P7\n") == 0;
    while (header && std::fgets(line, sizeof line, file) && std::strcmp(line, "ENDHDR\n") != 0) {
        char key[32] = {};
        unsigned value = 0;
        if (std::sscanf(line, "%31s %u", key, &value) != 2) continue;
        if (!std::strcmp(key, "WIDTH")) picture.width = value;
        if (!std::strcmp(key, "HEIGHT")) picture.height = value;
        if (!std::strcmp(key, "DEPTH")) depth = static_cast<int>(value);
        if (!std::strcmp(key, "MAXVAL")) maxval = static_cast<int>(value);
    }
    if (header && depth == 4 && maxval == 255 && picture.width && picture.height && picture.width < 4096 &&
        picture.height < 4096) {
        picture.rgba.resize(size_t{picture.width} * picture.height * 4);
        if (std::fread(picture.rgba.data(), 1, picture.rgba.size(), file) != picture.rgba.size()) picture.rgba.clear();
    }
    std::fclose(file);
    if (picture.rgba.empty()) picture = {};
    return picture;
}

} // namespace

class PluginInformation : public testsupport::PluginTest {
protected:
    FFMixed Thumbnail(GetThumbnailStruct* request)
    {
        FFMixed input;
        input.PointerValue = request;
        return host->Call(FF_GET_THUMBNAIL, input, nullptr);
    }
};

TEST_F(PluginInformation, VersionIsTheProjectVersion)
{
    FFMixed input;
    input.PointerValue = nullptr;
    const auto* extended =
        static_cast<const PluginExtendedInfoStruct*>(host->Call(FF_GET_EXTENDED_INFO, input, nullptr).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, static_cast<uint32_t>(VIVOR_VERSION_MAJOR)) << VIVOR_VERSION_STRING;
    EXPECT_EQ(extended->PluginMinorVersion, static_cast<uint32_t>(VIVOR_VERSION_MINOR)) << VIVOR_VERSION_STRING;
}

TEST_F(PluginInformation, ThumbnailInTwoCallsIsTheStoredPicture)
{
    const StoredPicture stored = ReadPam(VIVOR_THUMBNAIL_PAM);
    ASSERT_FALSE(stored.rgba.empty()) << "cannot read " << VIVOR_THUMBNAIL_PAM;
    EXPECT_EQ(stored.width * 9, stored.height * 16) << "the thumbnail is 16:9";

    // The size, asked with a null buffer (whatever size the record held).
    GetThumbnailStruct request{7, 3, nullptr};
    ASSERT_EQ(Thumbnail(&request).UIntValue, FF_SUCCESS);
    EXPECT_EQ(request.width, stored.width);
    EXPECT_EQ(request.height, stored.height);

    // The pixels, into a buffer of that size with guard bytes after it.
    const size_t size = size_t{stored.width} * stored.height * 4;
    std::vector<unsigned char> buffer(size + 64, 0xA5);
    request.rgbaPixelBuffer = buffer.data();
    ASSERT_EQ(Thumbnail(&request).UIntValue, FF_SUCCESS);
    EXPECT_TRUE(std::equal(stored.rgba.begin(), stored.rgba.end(), buffer.begin())) << "pixels differ";
    for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << "written beyond the buffer at " << i;

    // Asked again, the same answers.
    GetThumbnailStruct again{0, 0, nullptr};
    EXPECT_EQ(Thumbnail(&again).UIntValue, FF_SUCCESS);
    EXPECT_EQ(again.width, stored.width);
    EXPECT_EQ(again.height, stored.height);
}

TEST_F(PluginInformation, ThumbnailRefusesWhatItCannotFill)
{
    EXPECT_EQ(Thumbnail(nullptr).UIntValue, FF_FAIL);

    GetThumbnailStruct size{0, 0, nullptr};
    ASSERT_EQ(Thumbnail(&size).UIntValue, FF_SUCCESS);
    // A buffer announced at another size than the one answered: its extent is unknown,
    // so nothing is written.
    struct Case {
        const char* what;
        uint32_t width, height;
    };
    const Case cases[] = {{"zero", 0, 0},
                          {"one pixel", 1, 1},
                          {"narrower", size.width - 1, size.height},
                          {"shorter", size.width, size.height - 1},
                          {"wider", size.width + 1, size.height},
                          {"huge", 0xFFFFFFFFu, 0xFFFFFFFFu}};
    std::vector<unsigned char> buffer(size_t{size.width} * size.height * 4 + 64, 0xA5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetThumbnailStruct request{c.width, c.height, buffer.data()};
        EXPECT_EQ(Thumbnail(&request).UIntValue, FF_FAIL);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0xA5; }));
    }
}
