/*
 * Plays the host's part for a plugin: it finds plugMain, makes the GL textures and framebuffers a
 * frame needs, and turns each typed request into one plugMain call. Arguments and answers travel
 * in an FFMixed, either as 32 bits or as a pointer to a record. Those records are locals of the
 * calling method, so their addresses hold only until the call returns. Host keeps nothing but the
 * function pointer, so the caller holds the instance and keeps the order: initialise, instantiate,
 * set values and process, deinstantiate, deinitialise. The GL parts need a current context with
 * its entry points loaded.
 */
#include "TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <utility>

#ifndef VIVOR_MODULE_PATH
// Used only when the build defines no path. It has no slash, so dlopen looks for it along the
// library search path rather than in the working directory.
#define VIVOR_MODULE_PATH "VivorERA.so"
#endif

namespace testsupport {

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BitsFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Returns null on failure, with the reason in `error` when given; on success `error` is left as it
// was. The handle is never closed, which keeps the returned function pointer valid.
PlugMainFn PluginModule::Load(const std::string& path, std::string* error)
{
    const std::string file = path.empty() ? std::string(VIVOR_MODULE_PATH) : path;
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // later call. RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
    // later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    auto fn = reinterpret_cast<PlugMainFn>(dlsym(handle, "plugMain"));
    if (!fn && error) *error = "no plugMain in " + file;
    return fn;
}

// [SECTION] HostTexture

HostTexture& HostTexture::operator=(HostTexture&& other) noexcept
{
    // Swapping hands this object's old texture to `other`, whose destructor deletes it. The move
    // constructor starts from id 0, so its source ends up empty and each texture is deleted once.
    std::swap(id, other.id);
    std::swap(width, other.width);
    std::swap(height, other.height);
    return *this;
}

HostTexture::~HostTexture()
{
    // The context that owns the texture must still be current. An empty or moved-from object makes
    // no GL call.
    if (id) glDeleteTextures(1, &id);
}

HostTexture HostTexture::Rgba8(int w, int h, const uint8_t* rgba)
{
    HostTexture t;
    t.width = w;
    t.height = h;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Only level 0 exists, and the default minifying filter expects mipmaps; without this line the
    // texture would be incomplete and not sample as the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

HostTexture HostTexture::Rgba8Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return Rgba8(w, h, pixels.data());
}

// The callback is asked row by row from y = 0, the bottom row. Its colour is multiplied by alpha
// before rounding, so red 1 at alpha 0.5 is stored as 128 with alpha 128. Results outside 0..1 are
// clamped.
HostTexture HostTexture::FromStraight(int w, int h, const std::function<Rgba(int, int)>& colour)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    auto toByte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba c = colour(x, y);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = toByte(c.r * c.a);
            p[1] = toByte(c.g * c.a);
            p[2] = toByte(c.b * c.a);
            p[3] = toByte(c.a);
        }
    }
    return Rgba8(w, h, bytes.data());
}

// Replaces the pixels and keeps the storage, so `rgba` must hold width * height * 4 bytes and the
// texture must already have been made.
void HostTexture::Upload(const uint8_t* rgba)
{
    glBindTexture(GL_TEXTURE_2D, id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// [SECTION] HostFramebuffer

HostFramebuffer::HostFramebuffer(int w, int h, bool floatFormat) : width(w), height(h), isFloat(floatFormat)
{
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Null data allocates the storage with undefined contents, so call Clear before relying on
    // pixels the plugin may not draw.
    glTexImage2D(GL_TEXTURE_2D, 0, floatFormat ? GL_RGBA32F : GL_RGBA8, w, h, 0, GL_RGBA,
                 floatFormat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

HostFramebuffer::~HostFramebuffer()
{
    // A default-constructed object holds zeros and makes no GL call here, so it can be destroyed
    // without a context.
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (texture) glDeleteTextures(1, &texture);
}

void HostFramebuffer::Clear(float r, float g, float b, float a)
{
    const GLfloat colour[4] = {r, g, b, a};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Takes its colour directly, so the context's glClearColor value is untouched. The scissor
    // test and colour mask still apply.
    glClearBufferfv(GL_COLOR, 0, colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::vector<uint8_t> HostFramebuffer::ReadRgba8() const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Rows must be packed tightly to fit the vector. With an alignment of 8 left by other code, a
    // row 3 pixels wide would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

std::vector<float> HostFramebuffer::ReadFloat() const
{
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // A float RGBA pixel is 16 bytes, a multiple of every pack alignment, so none is set here.
    // Values from a float target come back unclamped; RGBA8 ones come back as 0..1.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

// [SECTION] Host

FFMixed Host::Call(uint32_t code, FFMixed input, void* instance) const { return mPlugMain(code, input, instance); }

uint32_t Host::CallValue(uint32_t code, uint32_t value, void* instance) const
{
    FFMixed input;
    // The pointer is wider than the integer on 64-bit systems. Clearing it first leaves no stray
    // bytes beside the value.
    input.PointerValue = nullptr;
    input.UIntValue = value;
    return Call(code, input, instance).UIntValue;
}

uint32_t Host::CallPointer(uint32_t code, const void* pointer, void* instance) const
{
    FFMixed input;
    // FFMixed has only a mutable pointer, so the const is cast away here, once for all record
    // calls.
    input.PointerValue = const_cast<void*>(pointer);
    return Call(code, input, instance).UIntValue;
}

// Keeps the whole pointer of the answer, which CallValue would cut to 32 bits.
void* Host::CallForPointer(uint32_t code, uint32_t value, void* instance) const
{
    FFMixed input;
    input.PointerValue = nullptr;
    input.UIntValue = value;
    return Call(code, input, instance).PointerValue;
}

bool Host::Initialise() const { return CallValue(FF_INITIALISE_V2, 0) == FF_SUCCESS; }

void* Host::Instantiate(uint32_t width, uint32_t height) const
{
    FFGLViewportStruct viewport{0, 0, width, height};
    FFMixed input;
    input.PointerValue = &viewport;
    FFMixed answer = Call(FF_INSTANTIATE_GL, input);
    // Failure is reported in the integer member, so it is tested before the answer is taken as an
    // instance pointer.
    if (answer.UIntValue == FF_FAIL) return nullptr;
    return answer.PointerValue;
}

uint32_t Host::Deinstantiate(void* instance) const { return CallValue(FF_DEINSTANTIATE_GL, 0, instance); }
uint32_t Host::Deinitialise() const { return CallValue(FF_DEINITIALISE, 0); }

uint32_t Host::NumParameters() const { return CallValue(FF_GET_NUM_PARAMETERS, 0); }

std::string Host::ParameterName(uint32_t index) const
{
    const char* name = static_cast<const char*>(CallForPointer(FF_GET_PARAMETER_NAME, index));
    // The text is copied, so the result doesn't depend on the plugin's memory; a null answer
    // becomes an empty name.
    return name ? std::string(name) : std::string();
}

// Asks for names in index order until one matches exactly, so the first of two equal names wins.
int Host::ParameterIndex(const std::string& name) const
{
    const uint32_t count = NumParameters();
    // A failed count is an error code, not a number of parameters, and must not be used as the
    // loop's bound.
    for (uint32_t i = 0; i < count && count != FF_FAIL; ++i)
        if (ParameterName(i) == name) return static_cast<int>(i);
    return -1;
}

float Host::ParameterDefault(uint32_t index) const { return FloatFromBits(CallValue(FF_GET_PARAMETER_DEFAULT, index)); }

uint32_t Host::SetParameter(void* instance, uint32_t index, float value) const
{
    SetParameterStruct request{};
    request.ParameterNumber = index;
    request.NewParameterValue.PointerValue = nullptr;
    // The new value is sent as float bits, the form GetParameter and ParameterDefault decode.
    request.NewParameterValue.UIntValue = BitsFromFloat(value);
    return CallPointer(FF_SET_PARAMETER, &request, instance);
}

uint32_t Host::SetParameter(void* instance, const std::string& name, float value) const
{
    const int index = ParameterIndex(name);
    // An unknown name answers FF_FAIL without calling the plugin's setter.
    return index < 0 ? FF_FAIL : SetParameter(instance, static_cast<uint32_t>(index), value);
}

float Host::GetParameter(void* instance, uint32_t index) const
{
    return FloatFromBits(CallValue(FF_GET_PARAMETER, index, instance));
}

std::string Host::DisplayName(void* instance, uint32_t index) const
{
    char buffer[64] = {};
    GetStringStruct request{};
    request.parameterNumber = index;
    request.stringBuffer.address = buffer;
    // At most 63 bytes may be written into the zeroed 64, so the last stays zero and ends the
    // string even if the plugin adds no terminator.
    request.stringBuffer.maxToWrite = sizeof(buffer) - 1;
    if (CallPointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance) != FF_SUCCESS) return std::string();
    return std::string(buffer);
}

uint32_t Host::SetTime(void* instance, double seconds) const { return CallPointer(FF_SET_TIME, &seconds, instance); }

uint32_t Host::SetBeat(void* instance, float bpm, float barPhase) const
{
    SetBeatinfoStruct beat{bpm, barPhase};
    return CallPointer(FF_SET_BEATINFO, &beat, instance);
}

uint32_t Host::Resize(void* instance, uint32_t width, uint32_t height) const
{
    FFGLViewportStruct viewport{0, 0, width, height};
    return CallPointer(FF_RESIZE, &viewport, instance);
}

uint32_t Host::Process(void* instance, const HostTexture& input, const HostFramebuffer& output) const
{
    return Process(instance, TextureRecord(input), output);
}

// The framebuffer and viewport are set before the call, since ProcessBound sets neither.
// Afterwards framebuffer 0 is bound whatever the result, but the viewport stays at the output's
// size.
uint32_t Host::Process(void* instance, const FFGLTextureStruct& input, const HostFramebuffer& output) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glViewport(0, 0, output.width, output.height);
    const uint32_t result = ProcessBound(instance, input, output.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

uint32_t Host::ProcessBound(void* instance, const FFGLTextureStruct& input, GLuint hostFramebuffer) const
{
    // The input list needs mutable pointers, so the plugin gets a copy and the caller's record
    // can't change.
    FFGLTextureStruct texture = input;
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct process{};
    process.numInputTextures = 1;
    process.inputTextures = inputs;
    process.HostFBO = hostFramebuffer;
    return CallPointer(FF_PROCESS_OPENGL, &process, instance);
}

// For a partly used texture, lower Width or Height in the returned record and pass it to Process:
// a width of 100 with HardwareWidth 128 describes 100 used columns of 128.
FFGLTextureStruct TextureRecord(const HostTexture& texture)
{
    FFGLTextureStruct record{};
    record.Width = record.HardwareWidth = static_cast<uint32_t>(texture.width);
    record.Height = record.HardwareHeight = static_cast<uint32_t>(texture.height);
    record.Handle = texture.id;
    return record;
}

} // namespace testsupport
