/*
 * Turns typed calls into messages for a plugin's single entry point and checks what one rendered
 * frame leaves behind. CallValue and CallPointer pack their argument into an FFMixed and pass it
 * to Call; setting a parameter by name builds on them, going from name to index, from label to
 * option value, and then to the set request. RenderFrame clears a FloatTarget to a sentinel, lets
 * the module draw into it, queries the GL state and only then reads the texels. That order
 * matters, because the host's own later binds overwrite the state being checked.
 */
#include "ModuleHost.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace parity {
namespace {

// Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, not 1.
// Parameter values cross the plugin interface this way, inside an unsigned integer.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Inverse of BitsOf, for float values that come back in UIntValue.
float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Passed to the module by address, so the order and width of the two fields are part of the call's
// memory layout and must not change.
struct ElementQuery {
    uint32_t parameter;
    uint32_t element;
};

constexpr float kSentinel = -1.0f; // no valid output channel is negative

std::string GlErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "GL error " + std::to_string(error);
    }
}

} // namespace

// [SECTION] Calls

FFMixed ModuleHost::Call(uint32_t code, FFMixed input, void* instance) const
{
    return mPlugMain(code, input, instance);
}

// The union is cleared through its pointer member first, because on a 64-bit build UIntValue
// covers only half of it and the rest would otherwise be indeterminate.
uint32_t ModuleHost::CallValue(uint32_t code, uint32_t value, void* instance) const
{
    FFMixed input;
    input.PointerValue = nullptr;
    input.UIntValue = value;
    return Call(code, input, instance).UIntValue;
}

// The const_cast only satisfies the union's member type. Callers here pass addresses of locals,
// which are valid only until the call returns.
uint32_t ModuleHost::CallPointer(uint32_t code, const void* pointer, void* instance) const
{
    FFMixed input;
    input.PointerValue = const_cast<void*>(pointer);
    return Call(code, input, instance).UIntValue;
}

// The answer holds either the failure code in its integer member or the instance in its pointer
// member, so the code is tested before the pointer is used.
void* ModuleHost::Instantiate(uint32_t width, uint32_t height) const
{
    FFGLViewportStruct viewport{0, 0, width, height};
    FFMixed input;
    input.PointerValue = &viewport;
    const FFMixed answer = Call(FF_INSTANTIATE_GL, input);
    return answer.UIntValue == FF_FAIL ? nullptr : answer.PointerValue;
}

std::string ModuleHost::Information() const
{
    FFMixed input;
    input.PointerValue = nullptr;
    const auto* info = static_cast<const PluginInfoStruct*>(Call(FF_GET_INFO, input).PointerValue);
    if (!info) return {};
    // The id is a fixed-length field without a terminator, so its length comes from the array
    // size. The name may also fill its field completely, hence strnlen on the next line.
    const std::string id(info->PluginUniqueID, sizeof info->PluginUniqueID);
    const std::string name(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
    std::ostringstream text;
    text << id << ' ' << name << " API " << info->APIMajorVersion << '.' << info->APIMinorVersion << " type "
         << info->PluginType;
    return text.str();
}

std::string ModuleHost::ParameterName(uint32_t index) const
{
    FFMixed input;
    input.PointerValue = nullptr;
    input.UIntValue = index;
    const char* name = static_cast<const char*>(Call(FF_GET_PARAMETER_NAME, input).PointerValue);
    return name ? std::string(name) : std::string();
}

// Asks the module for one name after another and takes the first exact match, so the lowest index
// wins if a name occurs twice.
int ModuleHost::ParameterIndex(const std::string& name) const
{
    const uint32_t count = NumParameters();
    // A failure code taken as a count would send the loop through billions of indices.
    if (count == FF_FAIL) return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (ParameterName(i) == name) return static_cast<int>(i);
    return -1;
}

// Walks the option's elements and compares their names with the label. The output value is written
// only on a match, so it keeps its old content when the result is false.
bool ModuleHost::OptionValue(uint32_t index, const std::string& label, float& value) const
{
    if (CallValue(FF_GET_PARAMETER_TYPE, index) != FF_TYPE_OPTION) return false;
    const uint32_t elements = CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, index);
    for (uint32_t e = 0; e < elements && elements != FF_FAIL; ++e) {
        const ElementQuery query{index, e};
        FFMixed input;
        input.PointerValue = const_cast<ElementQuery*>(&query);
        const char* name = static_cast<const char*>(Call(FF_GET_PARAMETER_ELEMENT_NAME, input).PointerValue);
        if (name && label == name) {
            // The same query struct serves the name call and the value call. The answer carries
            // the float's bits in UIntValue, so it is reinterpreted, not converted.
            value = FloatOf(Call(FF_GET_PARAMETER_ELEMENT_VALUE, input).UIntValue);
            return true;
        }
    }
    return false;
}

bool ModuleHost::SetParameter(void* instance, uint32_t index, float value) const
{
    SetParameterStruct request{};
    request.ParameterNumber = index;
    // Clears the whole union before its integer member is set, for the same reason as in
    // CallValue.
    request.NewParameterValue.PointerValue = nullptr;
    request.NewParameterValue.UIntValue = BitsOf(value);
    return CallPointer(FF_SET_PARAMETER, &request, instance) == FF_SUCCESS;
}

// With a label, the value argument is only a local slot that OptionValue overwrites:
// {"Render_Scale", "50%", 0.0f} sends the module's value for "50%", not 0. The error text is left
// untouched on success.
bool ModuleHost::SetParameter(void* instance, const std::string& name, const char* label, float value,
                              std::string& error) const
{
    const int index = ParameterIndex(name);
    if (index < 0) {
        error = "no parameter \"" + name + "\"";
        return false;
    }
    if (label && !OptionValue(static_cast<uint32_t>(index), label, value)) {
        error = "parameter \"" + name + "\" has no option \"" + label + "\"";
        return false;
    }
    if (!SetParameter(instance, static_cast<uint32_t>(index), value)) {
        error = "setting \"" + name + "\" failed";
        return false;
    }
    return true;
}

// [SECTION] GL objects of the host

Texture::Texture(const Picture& picture) : mWidth(picture.width), mHeight(picture.height)
{
    glGenTextures(1, &mId);
    glBindTexture(GL_TEXTURE_2D, mId);
    // Rows are packed without padding. This is context state and stays at 1 after the constructor.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, mWidth, mHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

Texture::~Texture()
{
    if (mId) glDeleteTextures(1, &mId);
}

// A picture of another size is ignored without a message, and the texture keeps its previous
// pixels.
void Texture::Upload(const Picture& picture)
{
    if (picture.width != mWidth || picture.height != mHeight) return;
    glBindTexture(GL_TEXTURE_2D, mId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

FloatTarget::FloatTarget(int width, int height) : mWidth(width), mHeight(height)
{
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    // Storage only: the texels are undefined until Clear or a draw writes them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

FloatTarget::~FloatTarget()
{
    if (mFramebuffer) glDeleteFramebuffers(1, &mFramebuffer);
    if (mTexture) glDeleteTextures(1, &mTexture);
}

void FloatTarget::Clear(float r, float g, float b, float a) const
{
    const GLfloat colour[4] = {r, g, b, a};
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glClearBufferfv(GL_COLOR, 0, colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Each texel takes 16 bytes, so no pack alignment adds padding and the vector's size matches
// exactly: 320 x 180 x 4 is 230400 floats.
std::vector<float> FloatTarget::Read() const
{
    std::vector<float> texels(static_cast<size_t>(mWidth) * mHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_FLOAT, texels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return texels;
}

// [SECTION] One frame

Frame RenderFrame(const ModuleHost& host, void* instance, const Texture& input, const FloatTarget& target,
                  double hostTime)
{
    Frame frame;
    // Faults are collected instead of ending the frame, so one run reports every check that
    // failed.
    auto fault = [&](const std::string& text) { frame.faults.push_back(text); };
    // Errors left over from earlier calls would otherwise be blamed on the module by the loop
    // after the frame.
    while (glGetError() != GL_NO_ERROR) { } // the host's own, not the frame's

    if (!host.SetTime(instance, hostTime)) fault("set time refused");
    target.Clear(kSentinel, kSentinel, kSentinel, kSentinel);

    FFGLTextureStruct texture{};
    // Both size pairs are equal because the picture fills the whole texture.
    texture.Width = texture.HardwareWidth = static_cast<uint32_t>(input.width());
    texture.Height = texture.HardwareHeight = static_cast<uint32_t>(input.height());
    texture.Handle = input.id();
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct process{};
    process.numInputTextures = 1;
    process.inputTextures = inputs;
    process.HostFBO = target.framebuffer();
    // Clear has just bound framebuffer 0, so the target must be bound again before the module
    // runs.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, target.width(), target.height());
    if (host.CallPointer(FF_PROCESS_OPENGL, &process, instance) != FF_SUCCESS) fault("process failed");

    // What the frame leaves behind for the host.
    GLint draw = -1, read = -1, viewport[4] = {}, program = -1, unit = -1, vertexArray = -1, bound = -1;
    // All state is queried before the host binds anything else; the bind to 0 below would hide
    // what the module left.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLint fbo = static_cast<GLint>(target.framebuffer());
    if (draw != fbo || read != fbo)
        fault("framebuffer bindings not restored (draw " + std::to_string(draw) + ", read " + std::to_string(read) +
              ", host's " + std::to_string(fbo) + ")");
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != target.width() || viewport[3] != target.height())
        fault("viewport not restored");
    if (program != 0) fault("program " + std::to_string(program) + " left current");
    if (unit != GL_TEXTURE0) fault("texture unit " + std::to_string(unit - GL_TEXTURE0) + " left active");
    if (vertexArray != 0) fault("vertex array " + std::to_string(vertexArray) + " left bound");
    if (bound != 0) fault("texture " + std::to_string(bound) + " left bound");
    if (blend) fault("blending left on");
    // GL may hold several error flags, so the loop drains them all and each one becomes its own
    // fault.
    for (GLenum error; (error = glGetError()) != GL_NO_ERROR;) fault(GlErrorName(error) + " after the frame");

    const std::vector<float> texels = target.Read();
    size_t undrawn = 0, invalid = 0, notPremultiplied = 0;
    for (size_t i = 0; i < texels.size(); i += 4) {
        const float r = texels[i], g = texels[i + 1], b = texels[i + 2], a = texels[i + 3];
        // The sentinel test comes first, since an untouched texel would otherwise count as
        // invalid. Exact comparison works because -1 is stored exactly in a 32-bit float channel.
        // A texel with only some channels at -1 falls through to the next test.
        if (r == kSentinel && g == kSentinel && b == kSentinel && a == kSentinel) {
            // Each texel is counted once, in the first group that fits.
            ++undrawn;
        } else if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b) || !std::isfinite(a) || a < 0.0f ||
                   a > 1.0f || r < 0.0f || g < 0.0f || b < 0.0f) {
            // Finiteness is tested explicitly because every ordered comparison with NaN is false
            // and would let it pass.
            ++invalid;
        } else if (r > a + 1e-6f || g > a + 1e-6f || b > a + 1e-6f) {
            ++notPremultiplied;
        }
    }
    if (undrawn) fault(std::to_string(undrawn) + " texels not drawn");
    if (invalid) fault(std::to_string(invalid) + " texels not finite or outside 0..1");
    if (notPremultiplied) fault(std::to_string(notPremultiplied) + " texels with colour above alpha");
    // The picture is made even when faults were found; Quantise clamps the bad values.
    frame.picture = Quantise(target.width(), target.height(), texels);
    return frame;
}

} // namespace parity
