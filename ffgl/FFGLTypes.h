// Binary interface of an FFGL 2.1 plugin: function codes, result values and the
// records a host passes through plugMain. Layouts are those a 64-bit host expects.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define FFGL_CALL __stdcall
// C linkage keeps the exported names unmangled, so a host can look up plugMain by name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
#define FFGL_CALL
// Default visibility keeps the symbol exported even when the build hides symbols by default.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Both are plain uint32_t, so the compiler will not catch a count returned where a status is
// meant, or the reverse.
typedef uint32_t FFResult;
typedef uint32_t FFUInt32;

// Nothing in the value tells which member is set; the function code decides. Writing UIntValue
// fills only four of the eight bytes, which is why the entry point clears PointerValue first.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes on 64-bit hosts");

constexpr FFResult FF_SUCCESS = 0;
// Read as float bits this is a NaN, so it cannot be mistaken for a finite parameter value.
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
constexpr FFResult FF_TRUE = 1;
// Same number as FF_SUCCESS: 0 means "done" from an action but "no" from a capability query.
constexpr FFResult FF_FALSE = 0;

// Function codes of plugMain.
enum : uint32_t {
    // Hosts send these numbers, so they must not be renumbered and the gaps must stay.
    FF_GET_INFO = 0,
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    // Answered as raw float bits in UIntValue, not as a converted integer: 0.5 comes back as
    // 0x3F000000.
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    // Answers with the instance pointer. Failure is FF_FAIL widened to a pointer,
    // 0x00000000FFFFFFFF, and not null.
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAM_VISIBILITY = 45,
    FF_GET_PARAM_EVENTS = 46,
    FF_GET_NUM_PARAM_OPTION_SEPARATORS = 47,
    FF_GET_PARAM_OPTION_SEPARATOR_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAMETER_GROUP = 50,
    FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

enum : uint32_t { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

// Capability codes (argument of FF_GET_PLUGIN_CAPS).
enum : uint32_t {
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Parameter type codes.
enum : uint32_t {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_TEXT = 100,
};

constexpr uint32_t FF_INPUT_NOT_IN_USE = 0;
constexpr uint32_t FF_INPUT_IN_USE = 1;

#pragma pack(push, 4)
// Members are chars or four-byte integers, so there is no padding: 4 + 4 + 4 + 16 + 4 = 32.
struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    uint32_t PluginType;
};
#pragma pack(pop)
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfo record is 32 bytes");

// Kept outside the packed region: four bytes of padding before the last pointer make 40, where
// packing to 4 would give 36.
struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended info record is 40 bytes");

// The union aligns to 8, so four padding bytes follow ParameterNumber.
struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};
static_assert(sizeof(SetParameterStruct) == 16 && offsetof(SetParameterStruct, NewParameterValue) == 8, "");

struct RangeStruct {
    float min;
    float max;
};
// The host fills in parameterNumber; the plugin writes range, and only when the call succeeds.
struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};
static_assert(sizeof(GetRangeStruct) == 12, "");

struct StringBuffer {
    char* address;
    uint32_t maxToWrite;
};
// StringBuffer is padded from 12 to 16 bytes and starts at offset 8, giving 24.
struct GetStringStruct {
    uint32_t parameterNumber;
    StringBuffer stringBuffer;
};
static_assert(sizeof(GetStringStruct) == 24 && offsetof(GetStringStruct, stringBuffer) == 8, "");

// Unsigned, so a host's negative position arrives as a huge number: -1 becomes 4294967295, which
// the entry point's viewport check refuses.
struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};
static_assert(sizeof(FFGLViewportStruct) == 16, "");

struct FFGLTextureStruct {
    uint32_t Width;
    uint32_t Height;
    uint32_t HardwareWidth;
    uint32_t HardwareHeight;
    uint32_t Handle;
};
static_assert(sizeof(FFGLTextureStruct) == 20, "");

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    // An array of pointers to texture records, not an array of the records themselves.
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;
};
static_assert(sizeof(ProcessOpenGLStruct) == 24 && offsetof(ProcessOpenGLStruct, HostFBO) == 16, "");

struct GetParameterElementNameStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};
struct GetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};
struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};
static_assert(sizeof(SetParameterElementValueStruct) == 16, "");

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};
struct SetHostinfoStruct {
    const char* name;
    const char* version;
};
// The 64-bit flags align to 8, so each array element takes 16 bytes, four of them padding.
struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};
// The plugin reports no events: it sets numEvents to 0 and leaves the events pointer untouched.
struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};
struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    // Four bytes per pixel without row padding: a 160 x 120 picture needs 76800 bytes.
    void* rgbaPixelBuffer;
};

// The calling convention is part of the type, so a host's callback must be declared with FFGL_CALL
// too.
typedef void(FFGL_CALL* FFGLLogCallback)(char*);
