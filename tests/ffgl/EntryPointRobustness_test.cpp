// Whatever a host passes to plugMain, the module answers the failure value (or a null
// pointer where the interface says so) and stays up: null and stale instances, null
// input pointers, indices out of range, retired and unknown codes, non-finite values,
// absurd viewports and broken process records. A refused frame draws nothing.
#include "PluginTest.h"

#include <array>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <set>
#include <vector>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

namespace {

// The number of parameters and so also the first index that is out of range: 0 to 21 are valid, 22
// is refused. The sweep test compares it with the count the module reports. If the module gains or
// loses a parameter, this must change with it, or IndicesOutOfRangeFail would probe a valid index
// or step over an invalid one.
constexpr uint32_t kParamCount = 22;

// Big enough for any record of the interface, zero-filled.
struct ZeroRecord {
    // Aligned to 8 so that the module can read the bytes as a record that holds pointers or a
    // double. Read that way, the pointers are null and the counts, sizes and times are zero.
    alignas(8) unsigned char bytes[256] = {};
};

// A failed instantiate answers with 32 one-bits in a pointer-sized value. Going through uintptr_t
// widens them with zeros, so on a 64-bit platform the pointer is 0x00000000FFFFFFFF and not all
// ones. Tests compare the whole pointer, which checks the upper half as well.
void* const kInstantiateFailure = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu));

} // namespace

// Value and Pointer build the raw 8-byte argument themselves and hand it to host->Call, so a test
// can send combinations that a typed call would not form. The answer is the same kind of union:
// the test has to read UIntValue or PointerValue according to what the code returns.
class EntryPointRobustness : public testsupport::PluginTest {
protected:
    FFMixed Value(uint32_t code, uint32_t value, void* instance = nullptr)
    {
        FFMixed input;
        // UIntValue covers only four of the eight bytes, so the pointer is cleared first to give
        // the upper half a defined value. It follows that a value of 0 is also a null pointer,
        // which is how Value(FF_PROCESS_OPENGL, 0, fx) passes no record.
        input.PointerValue = nullptr;
        input.UIntValue = value;
        return host->Call(code, input, instance);
    }

    FFMixed Pointer(uint32_t code, const void* pointer, void* instance = nullptr)
    {
        FFMixed input;
        // The union holds a plain void*, so constness is dropped here. Callers pass writable
        // objects for the requests that fill in a result, such as ranges and strings.
        input.PointerValue = const_cast<void*>(pointer);
        return host->Call(code, input, instance);
    }

    // A live instance. Its 30:1 stored viewport keeps the analysis field at its
    // smallest (480 x 16), so frames are quick on llvmpipe.
    void* LiveInstance() { return Instantiate(480, 16); }

    // Every code that needs an instance, each called with plausible, valid input.
    void ExpectInstanceCallsFail(void* instance)
    {
        // All the records below are well formed, so the instance is the only reason left for a
        // call to fail. The texture is a real one, so a GL context must be current.
        HostTexture texture = HostTexture::Rgba8Solid(8, 8, 10, 20, 30, 255);
        FFGLTextureStruct textureRecord{8, 8, 8, 8, texture.id};
        FFGLTextureStruct* inputs[1] = {&textureRecord};
        ProcessOpenGLStruct process{1, inputs, 0};
        SetParameterStruct set{};
        set.NewParameterValue.PointerValue = nullptr;
        // A float parameter travels as its bit pattern in the 32-bit member, so 0.5f is sent as
        // 0x3F000000 and not converted to an integer. The pointer member is cleared first for the
        // same reason as in Value.
        set.NewParameterValue.UIntValue = testsupport::BitsFromFloat(0.5f);
        double time = 1.0;
        SetBeatinfoStruct beat{120.0f, 0.5f};
        SetHostinfoStruct hostInfo{"test", "1"};
        FFGLViewportStruct viewport{0, 0, 64, 36};
        char text[32] = {};
        GetStringStruct name{0, {text, sizeof(text)}};

        EXPECT_EQ(Value(FF_GET_PARAMETER_DISPLAY, 0, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Pointer(FF_SET_PARAMETER, &set, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_PARAMETER, 0, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_INPUT_STATUS, 0, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Pointer(FF_PROCESS_OPENGL, &process, instance).UIntValue, FF_FAIL);
        // This one is in the middle of the list, so the helper must only be given pointers that
        // are no live instance. A live one would be released here and the calls after it would run
        // on a dead pointer.
        EXPECT_EQ(Value(FF_DEINSTANTIATE_GL, 0, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Pointer(FF_SET_TIME, &time, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_CONNECT, 0, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_DISCONNECT, 0, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Pointer(FF_RESIZE, &viewport, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Pointer(FF_SET_BEATINFO, &beat, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Pointer(FF_SET_HOSTINFO, &hostInfo, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_SET_SAMPLERATE, 44100, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_ENABLE_PLUGIN_CAP, FF_CAP_SET_TIME, instance).UIntValue, FF_FAIL);
        EXPECT_EQ(Pointer(FF_GET_PARAMETER_DISPLAY_NAME, &name, instance).UIntValue, FF_FAIL);
        // The buffer began as zeros, so an empty first character shows that the refused name
        // request wrote no text.
        EXPECT_EQ(text[0], '\0');
    }
};

TEST_F(EntryPointRobustness, RetiredAndUnknownCodesFail)
{
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    ZeroRecord record;
    std::vector<uint32_t> codes = {1, 3, 11, 12, 14, 52, 53, 64, 100, 1000, 0xFFFFu, 0xFFFFFFFFu};
    for (uint32_t code = 24; code <= 30; ++code) codes.push_back(code);
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        // The live instance is included so that a failure comes from the code itself and not from
        // a missing instance.
        for (void* instance : {static_cast<void*>(nullptr), fx}) {
            EXPECT_EQ(Value(code, 0, instance).UIntValue, FF_FAIL);
            // Taken as a pointer, 5 is an unreadable address. A module that followed the argument
            // of a code it doesn't know would crash here, while the null and zeroed-record calls
            // might let it through.
            EXPECT_EQ(Value(code, 5, instance).UIntValue, FF_FAIL);
            EXPECT_EQ(Pointer(code, &record, instance).UIntValue, FF_FAIL);
        }
    }
    // Codes the module answers with failure although they exist.
    EXPECT_EQ(Pointer(FF_SET_PARAMETER_ELEMENT_VALUE, &record, fx).UIntValue, FF_FAIL);
    // The instance is unharmed.
    EXPECT_EQ(host->GetParameter(fx, 0), 0.42f);
}

TEST_F(EntryPointRobustness, InstanceCallsWithoutAnInstanceFail) { ExpectInstanceCallsFail(nullptr); }

TEST_F(EntryPointRobustness, InstanceCallsWithAStaleOrForeignPointerFail)
{
    // The keeper stays alive throughout, so the stale pointer is refused while the module does
    // hold a valid instance. No instance is made after the stale one is released, otherwise a new
    // one could take over its address and the pointer would be valid again.
    void* keeper = LiveInstance();
    void* stale = host->Instantiate(480, 16);
    ASSERT_NE(keeper, nullptr);
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(host->Deinstantiate(stale), FF_SUCCESS);
    {
        SCOPED_TRACE("stale instance");
        ExpectInstanceCallsFail(stale);
    }
    {
        SCOPED_TRACE("pointer that never was an instance");
        // Readable memory of zeros, so a module that looked inside the pointer to recognise an
        // instance would not crash but would have to decide from the contents.
        ZeroRecord foreign;
        ExpectInstanceCallsFail(&foreign);
        // The information record is no instance either.
        ExpectInstanceCallsFail(host->CallForPointer(FF_GET_INFO, 0));
    }
    // The refused calls included set-parameter and deinstantiate. That the keeper still takes and
    // returns a new value shows that none of them reached it by mistake.
    ASSERT_EQ(host->SetParameter(keeper, 0u, 0.7f), FF_SUCCESS);
    EXPECT_EQ(host->GetParameter(keeper, 0), 0.7f);
}

TEST_F(EntryPointRobustness, EveryCodeWithoutALiveInstanceIsAnsweredSafely)
{
    // Codes 0 .. 64 and the largest, each with no instance and with a stale one, each with
    // a null input and with a pointer to a zeroed record. Calls that need an instance fail.
    void* stale = host->Instantiate(480, 16);
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(host->Deinstantiate(stale), FF_SUCCESS);

    // The same fifteen codes that ExpectInstanceCallsFail calls one by one. A new code that needs
    // an instance belongs in both places. For a code outside this set the loop checks only that
    // the call returns, apart from instantiate.
    const std::set<uint32_t> needInstance = {FF_GET_PARAMETER_DISPLAY,
                                             FF_SET_PARAMETER,
                                             FF_GET_PARAMETER,
                                             FF_GET_INPUT_STATUS,
                                             FF_PROCESS_OPENGL,
                                             FF_DEINSTANTIATE_GL,
                                             FF_SET_TIME,
                                             FF_CONNECT,
                                             FF_DISCONNECT,
                                             FF_RESIZE,
                                             FF_SET_BEATINFO,
                                             FF_SET_HOSTINFO,
                                             FF_SET_SAMPLERATE,
                                             FF_ENABLE_PLUGIN_CAP,
                                             FF_GET_PARAMETER_DISPLAY_NAME};
    std::vector<uint32_t> codes;
    // The range takes in the module's deinitialise code, so the module is initialised again after
    // the loop before an instance is made.
    for (uint32_t code = 0; code <= 64; ++code) codes.push_back(code);
    codes.push_back(0xFFFFFFFFu);
    for (uint32_t code : codes) {
        for (void* instance : {static_cast<void*>(nullptr), stale}) {
            for (bool zeroRecord : {false, true}) {
                SCOPED_TRACE(testing::Message() << "code " << code << (instance ? ", stale" : ", none")
                                                << (zeroRecord ? ", zeroed record" : ", null input"));
                // Made anew for each call, because a code may write its result into the record and
                // the next call would then no longer get zeros.
                ZeroRecord record;
                // Without the record the argument is all zero bits, which a code reads as a null
                // pointer or as index 0, depending on what it expects. Index 0 is a valid
                // parameter, so some of these calls may well succeed.
                const FFMixed answer = zeroRecord ? Pointer(code, &record, instance) : Value(code, 0, instance);
                if (needInstance.count(code)) {
                    EXPECT_EQ(answer.UIntValue, FF_FAIL);
                }
                // A zeroed viewport is an empty one: refused.
                if (code == FF_INSTANTIATE_GL) {
                    EXPECT_EQ(answer.PointerValue, kInstantiateFailure);
                }
            }
        }
    }
    // The module is still whole.
    EXPECT_TRUE(host->Initialise());
    // Ties the constant used by the index tests to what the module reports, and shows that the
    // count survived the sweep.
    EXPECT_EQ(host->NumParameters(), kParamCount);
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
}

TEST_F(EntryPointRobustness, NullInputPointersFail)
{
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    for (void* instance : {static_cast<void*>(nullptr), fx}) {
        SCOPED_TRACE(instance ? "live instance" : "no instance");
        // Some of these codes need an instance and others don't. With no instance a failure can
        // have two causes; in the pass with the live one the null pointer is the only cause left.
        for (uint32_t code :
             {FF_SET_PARAMETER, FF_PROCESS_OPENGL, FF_SET_TIME, FF_RESIZE, FF_GET_PARAMETER_ELEMENT_VALUE,
              FF_SET_PARAMETER_ELEMENT_VALUE, FF_SET_BEATINFO, FF_SET_HOSTINFO, FF_GET_RANGE, FF_GET_THUMBNAIL,
              FF_GET_PARAM_EVENTS, FF_GET_PARAMETER_GROUP, FF_GET_PARAMETER_DISPLAY_NAME}) {
            SCOPED_TRACE(code);
            EXPECT_EQ(Pointer(code, nullptr, instance).UIntValue, FF_FAIL);
        }
        // This code returns a pointer, so its failure is null and not the 0xFFFFFFFF that the
        // codes above return. Instantiate also returns a pointer but signals failure with that
        // value.
        EXPECT_EQ(Pointer(FF_GET_PARAMETER_ELEMENT_NAME, nullptr, instance).PointerValue, nullptr);
        EXPECT_EQ(Pointer(FF_INSTANTIATE_GL, nullptr, instance).PointerValue, kInstantiateFailure);
    }
    // A string request without a buffer.
    GetStringStruct noBuffer{0, {nullptr, 16}};
    // The record claims room for 16 characters but has no address, so the module must look at the
    // pointer and not only at the size.
    EXPECT_EQ(Pointer(FF_GET_PARAMETER_DISPLAY_NAME, &noBuffer, fx).UIntValue, FF_FAIL);
    EXPECT_EQ(Pointer(FF_GET_PARAMETER_GROUP, &noBuffer).UIntValue, FF_FAIL);
    EXPECT_EQ(host->GetParameter(fx, 0), 0.42f);
}

TEST_F(EntryPointRobustness, IndicesOutOfRangeFail)
{
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    // 22 and 23 catch a bound that is off by one. 0x7FFFFFFF is the largest signed value, and
    // 0xFFFFFFFF becomes -1 if the index is ever treated as signed, which would slip past a test
    // that only asks whether it is below the count.
    for (uint32_t index : {kParamCount, kParamCount + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Value(FF_GET_PARAMETER_NAME, index).PointerValue, nullptr);
        EXPECT_EQ(Value(FF_GET_PARAMETER_DEFAULT, index).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_PARAMETER_TYPE, index).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_NUM_PARAMETER_ELEMENTS, index).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_PARAMETER_USAGE, index).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_PARAM_VISIBILITY, index).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_PARAMETER_DISPLAY, index, fx).UIntValue, FF_FAIL);
        EXPECT_EQ(Value(FF_GET_PARAMETER, index, fx).UIntValue, FF_FAIL);

        GetParameterElementNameStruct element{index, 0};
        EXPECT_EQ(Pointer(FF_GET_PARAMETER_ELEMENT_NAME, &element).PointerValue, nullptr);
        EXPECT_EQ(Pointer(FF_GET_PARAMETER_ELEMENT_VALUE, &element).UIntValue, FF_FAIL);

        // The -7 values are markers: a refused request must leave the caller's record as it was,
        // not zero it or fill it in part.
        GetRangeStruct range{index, {-7.0f, -7.0f}};
        EXPECT_EQ(Pointer(FF_GET_RANGE, &range).UIntValue, FF_FAIL);
        EXPECT_EQ(range.range.min, -7.0f);
        EXPECT_EQ(range.range.max, -7.0f);

        for (uint32_t code : {FF_GET_PARAMETER_GROUP, FF_GET_PARAMETER_DISPLAY_NAME}) {
            char text[8];
            // Filled with a marker and without a terminator, so the comparison below gives the
            // length explicitly. Even a single terminator written by a refused request would show.
            std::memset(text, '#', sizeof(text));
            GetStringStruct request{index, {text, sizeof(text)}};
            EXPECT_EQ(Pointer(code, &request, fx).UIntValue, FF_FAIL) << "code " << code;
            EXPECT_EQ(std::string(text, sizeof(text)), "########") << "code " << code;
        }
        EXPECT_EQ(host->SetParameter(fx, index, 0.5f), FF_FAIL);
    }
    // Element numbers past the labels of an option (Material has 12), and any element
    // of a range parameter (Hue).
    for (GetParameterElementNameStruct element :
         {GetParameterElementNameStruct{15, 12}, GetParameterElementNameStruct{15, 0xFFFFFFFFu},
          GetParameterElementNameStruct{0, 0}}) {
        // Material is parameter 15 with elements 0 to 11, so 12 is the first one past the end.
        // Parameter 0 is a range and has no elements, so even element 0 is refused.
        EXPECT_EQ(Pointer(FF_GET_PARAMETER_ELEMENT_NAME, &element).PointerValue, nullptr);
        EXPECT_EQ(Pointer(FF_GET_PARAMETER_ELEMENT_VALUE, &element).UIntValue, FF_FAIL);
    }
    // The effect has a single input, number 0, so 1 is already out of range.
    for (uint32_t input : {1u, 2u, 0xFFFFFFFFu})
        EXPECT_EQ(Value(FF_GET_INPUT_STATUS, input, fx).UIntValue, FF_FAIL) << "input " << input;
}

TEST_F(EntryPointRobustness, IndexArgumentsReadOnlyTheLow32Bits)
{
    // A host that fills only UIntValue leaves the upper half of the 8-byte argument as
    // it happened to be.
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    auto withJunk = [](uint32_t value) {
        FFMixed input;
        // On a little-endian machine the assignment below replaces only the low four bytes, so
        // withJunk(5) is 0xDEADBEEF00000005. A module that read all eight bytes would take this
        // for a huge index and refuse it.
        input.PointerValue = reinterpret_cast<void*>(uintptr_t{0xDEADBEEF00000000ull});
        input.UIntValue = value;
        return input;
    };
    const char* name = static_cast<const char*>(host->Call(FF_GET_PARAMETER_NAME, withJunk(5)).PointerValue);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Volume_3D");
    EXPECT_EQ(host->Call(FF_GET_PARAMETER_TYPE, withJunk(21)).UIntValue, 11u);
    EXPECT_EQ(host->Call(FF_GET_PLUGIN_CAPS, withJunk(FF_CAP_SET_TIME)).UIntValue, 1u);
    // The answer is a float carried as bits in the 32-bit member, so it is turned back before the
    // comparison with the default.
    EXPECT_EQ(testsupport::FloatFromBits(host->Call(FF_GET_PARAMETER, withJunk(0), fx).UIntValue), 0.42f);
    EXPECT_EQ(host->Call(FF_GET_INPUT_STATUS, withJunk(0), fx).UIntValue, FF_INPUT_IN_USE);
}

TEST_F(EntryPointRobustness, CodesWithoutContentAnswerEmpty)
{
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    // Having nothing to offer is answered in the form that the code returns: a null pointer for a
    // string, 0 for a count, and the failure value for an index or a capability that doesn't
    // exist.
    EXPECT_EQ(Value(FF_GET_PLUGIN_SHORT_NAME, 0).PointerValue, nullptr);
    EXPECT_EQ(Value(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, 0).UIntValue, 0u);
    EXPECT_EQ(Value(FF_GET_FILE_PARAMETER_EXTENSION, 0).PointerValue, nullptr);
    EXPECT_EQ(Value(FF_GET_NUM_PARAM_OPTION_SEPARATORS, 15).UIntValue, 0u);
    EXPECT_EQ(Value(FF_GET_PARAM_OPTION_SEPARATOR_INDEX, 0).UIntValue, FF_FAIL);
    EXPECT_EQ(Value(FF_ENABLE_PLUGIN_CAP, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, fx).UIntValue, FF_FAIL);

    ParamEventStruct events[2] = {};
    // The count works both ways: it goes in as the room in the array, here 2, and comes back as
    // the number of events written, here 0.
    GetParamEventsStruct request{2, events};
    EXPECT_EQ(Pointer(FF_GET_PARAM_EVENTS, &request, fx).UIntValue, FF_SUCCESS);
    EXPECT_EQ(request.numEvents, 0u);

    // Every parameter is in the default group, which has no name.
    char text[8];
    std::memset(text, '#', sizeof(text));
    GetStringStruct group{0, {text, sizeof(text)}};
    EXPECT_EQ(Pointer(FF_GET_PARAMETER_GROUP, &group).UIntValue, FF_SUCCESS);
    // The call succeeds and yet writes nothing, not even a terminator. A caller that wants to see
    // an empty name has to clear its buffer first.
    EXPECT_EQ(std::string(text, sizeof(text)), "########");

    // The thumbnail's size query (PluginInformation_test checks the picture).
    GetThumbnailStruct thumbnail{16, 16, nullptr};
    // With no pixel buffer the call only reports the size. The 16 that went in is replaced by the
    // real width, which the next check sees as a larger number.
    EXPECT_EQ(Pointer(FF_GET_THUMBNAIL, &thumbnail).UIntValue, FF_SUCCESS);
    EXPECT_GT(thumbnail.width, 16u);
}

TEST_F(EntryPointRobustness, NonFiniteTimeAndBeatAreRefused)
{
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Only non-finite times are refused. A negative time is finite and is accepted below.
    for (double t : {nan, inf, -inf}) EXPECT_EQ(host->SetTime(fx, t), FF_FAIL) << t;
    EXPECT_EQ(host->SetTime(fx, 12.5), FF_SUCCESS);
    EXPECT_EQ(host->SetTime(fx, -3.0), FF_SUCCESS);

    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    // Tempo and bar phase are spoiled one at a time with the other one valid, so a check on just
    // one of them would not pass.
    EXPECT_EQ(host->SetBeat(fx, fnan, 0.0f), FF_FAIL);
    EXPECT_EQ(host->SetBeat(fx, 120.0f, fnan), FF_FAIL);
    EXPECT_EQ(host->SetBeat(fx, finf, 0.0f), FF_FAIL);
    EXPECT_EQ(host->SetBeat(fx, 120.0f, -finf), FF_FAIL);
    EXPECT_EQ(host->SetBeat(fx, 128.0f, 0.75f), FF_SUCCESS);

    // Every parameter refuses them.
    for (uint32_t i = 0; i < kParamCount; ++i)
        for (float bad : {fnan, finf, -finf}) EXPECT_EQ(host->SetParameter(fx, i, bad), FF_FAIL) << "index " << i;

    // The instance still renders, also at extreme but finite host values.
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    // 1e300 is a finite double but far beyond the range of a float, so it is accepted here and the
    // frame has to cope with the narrowing. 3e38 is just below the largest float, about 3.4e38, so
    // even doubling it overflows to infinity.
    EXPECT_EQ(host->SetTime(fx, 1e300), FF_SUCCESS);
    EXPECT_EQ(host->SetBeat(fx, 3e38f, -3e38f), FF_SUCCESS);
    EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    EXPECT_EQ(host->SetTime(fx, -1e300), FF_SUCCESS);
    EXPECT_EQ(host->SetBeat(fx, -3e38f, 3e38f), FF_SUCCESS);
    EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
}

TEST_F(EntryPointRobustness, AbsurdViewportsAreRefused)
{
    // The first entry is too large both ways; the others each spoil a single member and keep the
    // rest ordinary, so width, height, x and y must each be checked. As a signed GL integer
    // 0xFFFFFFFF is -1.
    const FFGLViewportStruct bad[] = {
        {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0, 100000, 36},       {0, 0, 64, 100000},
        {0xFFFFFFFFu, 0, 64, 36},         {0, 0xFFFFFFFFu, 64, 36},
    };
    for (const FFGLViewportStruct& viewport : bad) {
        SCOPED_TRACE(testing::Message() << viewport.x << "," << viewport.y << " " << viewport.width << "x"
                                        << viewport.height);
        EXPECT_EQ(Pointer(FF_INSTANTIATE_GL, &viewport).PointerValue, kInstantiateFailure);
    }

    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    // The same records are refused for a resize. The frame rendered afterwards shows that the
    // instance did not take over a part of them.
    for (const FFGLViewportStruct& viewport : bad) EXPECT_EQ(Pointer(FF_RESIZE, &viewport, fx).UIntValue, FF_FAIL);
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
}

TEST_F(EntryPointRobustness, EmptyViewportsAreRefused)
{
    // An output without width or height has no aspect for the analysis field.
    const FFGLViewportStruct empty[] = {{0, 0, 0, 0}, {0, 0, 16, 0}, {0, 0, 0, 16}, {5, 7, 0, 1}};
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    for (const FFGLViewportStruct& viewport : empty) {
        SCOPED_TRACE(testing::Message() << viewport.width << "x" << viewport.height);
        EXPECT_EQ(Pointer(FF_INSTANTIATE_GL, &viewport).PointerValue, kInstantiateFailure);
        EXPECT_EQ(Pointer(FF_RESIZE, &viewport, fx).UIntValue, FF_FAIL);
    }
    // The refused resizes kept the instance's viewport.
    HostTexture input = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    // Cleared to alpha 0, so the 255 read back below can only have been drawn by the frame.
    output.Clear(0, 0, 0, 0);
    EXPECT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    EXPECT_EQ(output.ReadRgba8()[3], 255) << "the opaque input keeps its alpha";
}

// Adds a check for frames that must fail: it sets up known pixels and GL state, makes the call,
// and compares both afterwards. The tests only describe the broken input.
class RefusedFrame : public EntryPointRobustness {
protected:
    // Four different values, none of them 0 or 1, so a clear, an opaque fill or swapped channels
    // would change the pixels. The helper compares with what it read back before the call, so
    // rounding in the framebuffer plays no part.
    static constexpr float kMarker[4] = {0.2f, 0.4f, 0.6f, 0.8f};

    // Calls process with the host framebuffer bound, an offset viewport set, and checks
    // that a refused frame left pixels, bindings and viewport as they were.
    void ExpectRefusedWithoutDrawing(void* instance, ProcessOpenGLStruct* process)
    {
        HostFramebuffer output(64, 36);
        output.Clear(kMarker[0], kMarker[1], kMarker[2], kMarker[3]);
        const std::vector<uint8_t> before = output.ReadRgba8();
        // The output is made in this helper, so the record gets its framebuffer here and callers
        // leave the member at 0. For the null-record case there is nothing to fill in.
        if (process) process->HostFBO = output.framebuffer;

        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        // Offset and smaller than the 64 x 36 output, so a frame that reset the viewport to the
        // full size would be noticed.
        glViewport(3, 2, 50, 30);
        EXPECT_EQ(Pointer(FF_PROCESS_OPENGL, process, instance).UIntValue, FF_FAIL);
        // The state is read straight after the call, before the unbinding and the pixel readback
        // below can change it.
        GLint draw = 0, read = 0, viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        EXPECT_EQ(static_cast<GLuint>(draw), output.framebuffer);
        EXPECT_EQ(static_cast<GLuint>(read), output.framebuffer);
        EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
                  (std::array<GLint, 4>{3, 2, 50, 30}));
        EXPECT_TRUE(output.ReadRgba8() == before) << "a refused frame drew into the host's framebuffer";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

TEST_F(RefusedFrame, BrokenProcessRecords)
{
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    HostTexture texture = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    const FFGLTextureStruct good{64, 36, 64, 36, texture.id};

    // One way to break a record. The count is passed on as it stands, so "no inputs" still comes
    // with a usable array, and "null input array" still claims one input.
    struct Case {
        const char* what;
        uint32_t count;
        bool nullArray;
        bool nullEntry;
        FFGLTextureStruct texture;
    };
    const Case cases[] = {
        {"no inputs", 0, false, false, good},
        {"null input array", 1, true, false, good},
        {"null texture entry", 1, false, true, good},
        {"zero texture handle", 1, false, false, {64, 36, 64, 36, 0}},
        {"zero allocated width", 1, false, false, {64, 36, 0, 36, texture.id}},
        {"zero allocated height", 1, false, false, {64, 36, 64, 0, texture.id}},
        {"absurd allocated size", 1, false, false, {64, 36, 0xFFFFFFFFu, 0xFFFFFFFFu, texture.id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FFGLTextureStruct record = c.texture;
        // The entry is null while the array and the count are valid, so the module must check the
        // pointer inside the array too.
        FFGLTextureStruct* inputs[1] = {c.nullEntry ? nullptr : &record};
        ProcessOpenGLStruct process{c.count, c.nullArray ? nullptr : inputs, 0};
        ExpectRefusedWithoutDrawing(fx, &process);
    }
    {
        SCOPED_TRACE("null process record");
        ExpectRefusedWithoutDrawing(fx, nullptr);
    }
    // The instance is fine afterwards.
    HostFramebuffer output(64, 36);
    EXPECT_EQ(host->Process(fx, texture, output), FF_SUCCESS);
}

TEST_F(RefusedFrame, InputNamesThatAreNoTwoDimensionalTexture)
{
    // Binding any of these as a 2D texture fails with GL_INVALID_OPERATION; the frame
    // must notice before, answer failure and leave the host's error queue empty.
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    HostTexture good = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);

    GLuint deleted = 0, reserved = 0, volume = 0, layers = 0, buffer = 0;
    glGenTextures(1, &deleted);
    glBindTexture(GL_TEXTURE_2D, deleted);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &deleted);
    glGenTextures(1, &reserved); // a name never bound is no texture yet
    glGenTextures(1, &volume);
    // The first binding fixes a texture's target for its whole life, so this name can no longer be
    // bound as a 2D texture. The array texture below works the same way.
    glBindTexture(GL_TEXTURE_3D, volume);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 64, 36, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    glGenTextures(1, &layers);
    glBindTexture(GL_TEXTURE_2D_ARRAY, layers);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 64, 36, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glGenBuffers(1, &buffer); // a live object of another kind
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The helper expects an empty error queue after each frame, so an error left over from this
    // setup would be blamed on the first case.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const struct {
        const char* what;
        GLuint name;
    } cases[] = {
        {"deleted texture", deleted}, {"reserved name", reserved}, {"3D texture", volume},
        {"2D array texture", layers}, {"buffer's name", buffer},   {"name never made", 987654},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FFGLTextureStruct record{64, 36, 64, 36, c.name};
        FFGLTextureStruct* inputs[1] = {&record};
        ProcessOpenGLStruct process{1, inputs, 0};
        ExpectRefusedWithoutDrawing(fx, &process);
    }
    glDeleteTextures(1, &reserved);
    glDeleteTextures(1, &volume);
    glDeleteTextures(1, &layers);
    glDeleteBuffers(1, &buffer);

    HostFramebuffer output(64, 36);
    EXPECT_EQ(host->Process(fx, good, output), FF_SUCCESS);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EntryPointRobustness, FrameLeavesBindingsAndViewportAsFound)
{
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    HostTexture texture = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    FFGLTextureStruct record{64, 36, 64, 36, texture.id};
    FFGLTextureStruct* inputs[1] = {&record};
    ProcessOpenGLStruct process{1, inputs, output.framebuffer};

    // Plain; at 50 % through the pooled target and the copy pass; with motion reveal; with
    // the person found by the segmentation network (Scope "Person", "Person (auto)").
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        // Each frame switches on its own path and puts the settings of the others back to 0, so a
        // binding left behind can be traced to one path. Frame 0 has them all off.
        ASSERT_EQ(host->SetParameter(fx, "Render_Scale", frame == 1 ? 3.0f : 0.0f), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", frame == 2 ? 1.0f : 0.0f), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Scope", frame == 3 ? 1.0f : 0.0f), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Mask_Source", frame == 3 ? 2.0f : 0.0f), FF_SUCCESS);
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        // Set again in each pass, since the framebuffer is unbound at the end of the previous one.
        glViewport(3, 2, 50, 30);
        ASSERT_EQ(Pointer(FF_PROCESS_OPENGL, &process, fx).UIntValue, FF_SUCCESS);
        GLint draw = 0, read = 0, viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(static_cast<GLuint>(draw), output.framebuffer);
        EXPECT_EQ(static_cast<GLuint>(read), output.framebuffer);
        EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
                  (std::array<GLint, 4>{3, 2, 50, 30}));
        // The rest of the state the frame touches is back at the neutral bindings.
        GLint program = -1, unit = -1, vertexArray = -1, boundTexture = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        // This query reports the active unit only. Together with the check that unit 0 is active,
        // it says that unit 0 has no 2D texture bound; it says nothing about the other units.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        EXPECT_EQ(program, 0);
        EXPECT_EQ(unit, GL_TEXTURE0);
        EXPECT_EQ(vertexArray, 0);
        EXPECT_EQ(boundTexture, 0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {
// The callback is a plain function pointer with no user data, so the count has to live outside the
// test.
int sLogCalls = 0;
void FFGL_CALL CountLog(char*) { ++sLogCalls; }
} // namespace

TEST_F(EntryPointRobustness, TheHostLogIsNeverWritten)
{
    // RTLD_NOLOAD yields a handle only if the module is already loaded, so the callback goes into
    // the same copy that the host object calls. The handle still adds a reference, which the
    // dlclose at the end gives back.
    void* module = dlopen(VIVOR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr) << "the module is loaded by the fixture";
    auto setLogCallback = reinterpret_cast<void(FFGL_CALL*)(FFGLLogCallback)>(dlsym(module, "SetLogCallback"));
    ASSERT_NE(setLogCallback, nullptr);
    setLogCallback(&CountLog);

    sLogCalls = 0;
    void* fx = LiveInstance();
    ASSERT_NE(fx, nullptr);
    HostTexture texture = HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    HostFramebuffer output(64, 36);
    EXPECT_EQ(host->Process(fx, texture, output), FF_SUCCESS);
    // Refused calls are included because errors are what a module would be most likely to log. The
    // last of them passes a null process record.
    EXPECT_EQ(host->SetParameter(fx, kParamCount, 1.0f), FF_FAIL);
    EXPECT_EQ(Value(FF_GET_PARAMETER, 99, fx).UIntValue, FF_FAIL);
    EXPECT_EQ(Value(FF_PROCESS_OPENGL, 0, fx).UIntValue, FF_FAIL);
    // Released before the count is checked, so messages from the teardown would be counted as
    // well.
    Deinstantiate(fx);
    EXPECT_EQ(sLogCalls, 0);

    // The fixture keeps the module loaded after the dlclose, so without this reset it would hold
    // on to the callback for the tests that follow.
    setLogCallback(nullptr);
    dlclose(module);
}
