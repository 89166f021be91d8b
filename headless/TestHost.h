// A small FFGL host for tests and tools: loads the module (or uses a linked plugMain),
// and drives it only through plugMain, with real GL textures and framebuffers in a
// headless EGL context.
#pragma once

#include "ffgl/FFGLTypes.h"

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using PlugMainFn = FFMixed (*)(uint32_t, FFMixed, void*);

// The module file loaded with dlopen; stays loaded for the life of the process.
class PluginModule {
public:
    // Loads VivorERA from `path` (default: the module this build made).
    static PlugMainFn Load(const std::string& path = std::string(), std::string* error = nullptr);
};

// [SECTION] GL resources made by the host side of a test

// A colour with its alpha, as floats; straight (not premultiplied) where a picture is
// described, as read where pixels come back.
struct Rgba {
    float r, g, b, a;
};

struct HostTexture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
    HostTexture() = default;
    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;
    HostTexture(HostTexture&& other) noexcept { *this = std::move(other); }
    HostTexture& operator=(HostTexture&& other) noexcept;
    ~HostTexture();

    // RGBA8 texture from premultiplied bytes (row 0 at the bottom), or empty for null data.
    static HostTexture Rgba8(int width, int height, const uint8_t* rgba);
    static HostTexture Rgba8Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Premultiplied RGBA8 picture filled by `colour(x, y)`: straight colour and alpha, 0..1.
    static HostTexture FromStraight(int width, int height, const std::function<Rgba(int, int)>& colour);
    void Upload(const uint8_t* rgba); // same size
};

// The host's output: a framebuffer with an RGBA8 (or float) colour texture.
struct HostFramebuffer {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    bool isFloat = false;
    HostFramebuffer() = default;
    HostFramebuffer(int w, int h, bool floatFormat = false);
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;
    ~HostFramebuffer();

    void Clear(float r, float g, float b, float a);
    std::vector<uint8_t> ReadRgba8() const; // row 0 at the bottom
    std::vector<float> ReadFloat() const;   // RGBA floats, row 0 at the bottom
};

// [SECTION] Host calls

class Host {
public:
    explicit Host(PlugMainFn plugMain) : mPlugMain(plugMain) { }

    FFMixed Call(uint32_t code, FFMixed input, void* instance = nullptr) const;
    uint32_t CallValue(uint32_t code, uint32_t value, void* instance = nullptr) const;
    uint32_t CallPointer(uint32_t code, const void* pointer, void* instance = nullptr) const;
    void* CallForPointer(uint32_t code, uint32_t value, void* instance = nullptr) const;

    // [SECTION] Typical host sequence
    bool Initialise() const;
    // The instance, or null when instantiate answered failure.
    void* Instantiate(uint32_t width, uint32_t height) const;
    uint32_t Deinstantiate(void* instance) const;
    uint32_t Deinitialise() const;

    // [SECTION] Parameters
    uint32_t NumParameters() const;
    std::string ParameterName(uint32_t index) const;
    int ParameterIndex(const std::string& name) const; // -1 when none
    float ParameterDefault(uint32_t index) const;
    uint32_t SetParameter(void* instance, uint32_t index, float value) const;
    uint32_t SetParameter(void* instance, const std::string& name, float value) const;
    float GetParameter(void* instance, uint32_t index) const;
    std::string DisplayName(void* instance, uint32_t index) const;

    // [SECTION] Frame values
    uint32_t SetTime(void* instance, double seconds) const;
    uint32_t SetBeat(void* instance, float bpm, float barPhase) const;
    uint32_t Resize(void* instance, uint32_t width, uint32_t height) const;

    // Binds `output` and its viewport as a host does, then calls process with `input`
    // as input 0 (used size = allocated size unless given).
    uint32_t Process(void* instance, const HostTexture& input, const HostFramebuffer& output) const;
    uint32_t Process(void* instance, const FFGLTextureStruct& input, const HostFramebuffer& output) const;
    // The process call alone, with `input` as input 0, into whatever framebuffer and
    // viewport the caller has bound (`hostFramebuffer` is only passed along).
    uint32_t ProcessBound(void* instance, const FFGLTextureStruct& input, GLuint hostFramebuffer) const;

private:
    PlugMainFn mPlugMain;
};

// The FFGL record of a whole host texture (used size = allocated size).
FFGLTextureStruct TextureRecord(const HostTexture& texture);

float FloatFromBits(uint32_t bits);
uint32_t BitsFromFloat(float value);

} // namespace testsupport
