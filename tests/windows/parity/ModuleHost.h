// A host for one loaded plugin module, shared by the Linux and the Windows side of the
// DLL parity check so that both drive their module with the same calls: plugMain only,
// host-side GL objects, and one frame rendered as a host renders it, with the checks
// every frame has to pass. Needs a current GL 4.1 context with its entry points loaded.
#pragma once

#include "Picture.h"
#include "ffgl/FFGLTypes.h"

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

namespace parity {

using PlugMain = FFMixed(FFGL_CALL*)(uint32_t, FFMixed, void*);

class ModuleHost {
public:
    explicit ModuleHost(PlugMain plugMain) : mPlugMain(plugMain) { }

    FFMixed Call(uint32_t code, FFMixed input, void* instance = nullptr) const;
    uint32_t CallValue(uint32_t code, uint32_t value, void* instance = nullptr) const;
    uint32_t CallPointer(uint32_t code, const void* pointer, void* instance = nullptr) const;

    bool Initialise() const { return CallValue(FF_INITIALISE_V2, 0) == FF_SUCCESS; }
    bool Deinitialise() const { return CallValue(FF_DEINITIALISE, 0) == FF_SUCCESS; }
    void* Instantiate(uint32_t width, uint32_t height) const; // null when refused
    bool Deinstantiate(void* instance) const { return CallValue(FF_DEINSTANTIATE_GL, 0, instance) == FF_SUCCESS; }

    // The information record: "<id> <name> API <major>.<minor> type <type>", or empty.
    std::string Information() const;
    uint32_t NumParameters() const { return CallValue(FF_GET_NUM_PARAMETERS, 0); }
    std::string ParameterName(uint32_t index) const;
    int ParameterIndex(const std::string& name) const; // -1 when there is none
    // The value standing for the option element labelled `label`; false when there is none.
    bool OptionValue(uint32_t index, const std::string& label, float& value) const;

    bool SetParameter(void* instance, uint32_t index, float value) const;
    // By name: an option by its element label when `label` is given, else the value.
    // False, with the reason in `error`, when the name, the label or the call fails.
    bool SetParameter(void* instance, const std::string& name, const char* label, float value,
                      std::string& error) const;
    bool SetTime(void* instance, double seconds) const
    {
        return CallPointer(FF_SET_TIME, &seconds, instance) == FF_SUCCESS;
    }

private:
    PlugMain mPlugMain;
};

// An RGBA8 input texture holding a picture (premultiplied, row 0 at the bottom).
class Texture {
public:
    explicit Texture(const Picture& picture);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    void Upload(const Picture& picture); // same size
    GLuint id() const { return mId; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    GLuint mId = 0;
    int mWidth = 0, mHeight = 0;
};

// The host's output: a framebuffer with an RGBA32F colour texture, so that values a
// frame should never write (negative, above 1, not finite) can be seen.
class FloatTarget {
public:
    FloatTarget(int width, int height);
    ~FloatTarget();
    FloatTarget(const FloatTarget&) = delete;
    FloatTarget& operator=(const FloatTarget&) = delete;
    GLuint framebuffer() const { return mFramebuffer; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    void Clear(float r, float g, float b, float a) const;
    std::vector<float> Read() const; // RGBA, row 0 at the bottom

private:
    GLuint mFramebuffer = 0, mTexture = 0;
    int mWidth = 0, mHeight = 0;
};

struct Frame {
    Picture picture;                 // the output, quantised to 8 bits
    std::vector<std::string> faults; // empty when every check passed
};

// Sets the host time, binds `target` with a full viewport after clearing it to a value no
// frame writes, and calls process with `input` as input 0. Then checks: the call
// succeeded without a GL error; the framebuffer bindings and viewport are as the host
// left them and program, texture unit, texture, vertex array and blending are back at
// their neutral state; every texel was drawn, finite, within 0..1 and premultiplied.
Frame RenderFrame(const ModuleHost& host, void* instance, const Texture& input, const FloatTarget& target,
                  double hostTime);

} // namespace parity
