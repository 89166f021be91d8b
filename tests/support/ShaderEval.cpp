/*
 * Turns shader source into a linked program, feeds it uniforms and textures, and draws it into
 * throwaway float framebuffers whose pixels come back as vectors. A successful build() has to come
 * first, since the setters and render calls give up while mProgram is 0. The quad's buffers are
 * created by the first render that needs them and reused until release(). Failures surface as
 * false, 0 or an empty result, and build and render failures also leave their reason in mLog.
 */
#include "ShaderEval.h"

#include "fx/shaders/PassVertex.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace testsupport {
namespace {

// The length GL reports counts the terminating NUL, and is 0 when there is no log. The buffer
// therefore has at least one byte, and returning through c_str() cuts the text at the first NUL
// instead of keeping it inside the string.
std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return text.c_str();
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    return text.c_str();
}

// Quotes the source lines a driver message points at ("0:LINE(" in Mesa's messages).
std::string quotedLines(const std::string& source, const std::string& message)
{
    // A set puts the numbers in source order and quotes a line once even when several messages
    // name it.
    std::set<long> lines;
    for (size_t pos = message.find("0:"); pos != std::string::npos; pos = message.find("0:", pos + 2)) {
        char* end = nullptr;
        const long line = std::strtol(message.c_str() + pos + 2, &end, 10);
        if (end && *end == '(' && line > 0) lines.insert(line);
    }
    if (lines.empty()) return {};
    std::istringstream in(source);
    std::ostringstream out;
    std::string text;
    for (long n = 1; std::getline(in, text); ++n) {
        if (lines.count(n)) out << "  " << n << ": " << text << "\n";
    }
    return out.str();
}

// Returns a shader the caller must delete, or 0. The log is written only on failure, so one string
// can be passed through both stages and still hold the first error.
GLuint compileStage(GLenum stage, const char* label, const std::string& source, std::string& log)
{
    GLuint shader = glCreateShader(stage);
    if (!shader) {
        log = std::string(label) + ": glCreateShader failed";
        return 0;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The message has to be fetched before the shader is deleted, as its log goes with it.
        const std::string message = shaderLog(shader);
        log = std::string(label) + " compile error:\n" + message + quotedLines(source, message);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Leaves the texture bindings as found, so making a texture never unbinds an input.
GLuint makeTexture(int w, int h, GLenum internalFormat, GLenum type, const void* data, GLenum filter)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture) return 0;
    // The binding saved is that of the active unit, which bindTexture() leaves at unit 0.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Null data allocates storage with undefined contents, which is how renderTargets() makes its
    // targets.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, type, data);
    // There is only one mipmap level, and GL's default minifying filter expects a full chain, so
    // without this the texture would be incomplete when sampled. The filter passed in must be a
    // non-mipmap one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return texture;
}

} // namespace

bool ShaderEval::build(const std::string& fragment) { return build(fragment, fx::shaders::kPassVertexSource); }

bool ShaderEval::build(const std::string& fragment, const std::string& vertex)
{
    // The old program goes before the new one is compiled, so a failed build leaves no program at
    // all and later setters and renders fail instead of silently using the previous shader.
    if (mProgram) {
        glDeleteProgram(mProgram);
        mProgram = 0;
    }
    mLog.clear();
    GLuint vs = compileStage(GL_VERTEX_SHADER, "vertex shader", vertex, mLog);
    if (!vs) return false;
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, "fragment shader", fragment, mLog);
    if (!fs) {
        // The vertex shader has compiled by now and belongs to this function, so it is freed on
        // this path too.
        glDeleteShader(vs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Once linked, the program no longer needs its shaders. A shader still attached would only be
    // marked by glDeleteShader, so detaching first lets it be freed at once, whether or not the
    // link worked.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        mLog = "link error:\n" + programLog(program);
        glDeleteProgram(program);
        return false;
    }
    mProgram = program;
    return true;
}

GLint ShaderEval::location(const char* name)
{
    if (!mProgram) return -1;
    // The glUniform calls act on the current program, so looking a name up also makes mProgram
    // current for the setter that follows. It stays current afterwards.
    glUseProgram(mProgram);
    return glGetUniformLocation(mProgram, name);
}

bool ShaderEval::setFloat(const char* name, float v)
{
    const GLint at = location(name);
    if (at < 0) return false;
    glUniform1f(at, v);
    return true;
}

bool ShaderEval::setVec2(const char* name, float x, float y)
{
    const GLint at = location(name);
    if (at < 0) return false;
    glUniform2f(at, x, y);
    return true;
}

bool ShaderEval::setVec3(const char* name, float x, float y, float z)
{
    const GLint at = location(name);
    if (at < 0) return false;
    glUniform3f(at, x, y, z);
    return true;
}

bool ShaderEval::setVec4(const char* name, float x, float y, float z, float w)
{
    const GLint at = location(name);
    if (at < 0) return false;
    glUniform4f(at, x, y, z, w);
    return true;
}

// The count is in vec4 elements, not floats: a count of 3 reads 12 floats from values.
bool ShaderEval::setVec4Array(const char* name, const float* values, int count)
{
    const GLint at = location(name);
    if (at < 0) return false;
    glUniform4fv(at, count, values);
    return true;
}

bool ShaderEval::setInt(const char* name, int v)
{
    const GLint at = location(name);
    if (at < 0) return false;
    glUniform1i(at, v);
    return true;
}

bool ShaderEval::bindTexture(const char* name, int unit, GLuint texture)
{
    // The texture is bound before the name is looked up, so it stays on the unit even when the
    // result is false. Going back to unit 0 keeps later texture creation away from the other
    // units' bindings.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
    // A sampler uniform takes the plain unit number, such as 2, not GL_TEXTURE2.
    return setInt(name, unit);
}

GLuint ShaderEval::trackTexture(GLuint texture)
{
    // Failed creations give 0, which is passed on to the caller but not stored for release().
    if (texture) mTextures.push_back(texture);
    return texture;
}

GLuint ShaderEval::makeFloatTexture(int w, int h, const float* rgba, GLenum filter)
{
    return trackTexture(makeTexture(w, h, GL_RGBA32F, GL_FLOAT, rgba, filter));
}

GLuint ShaderEval::makeFloatTexture(int w, int h, const std::vector<float>& rgba, GLenum filter)
{
    // A 2 x 2 texture needs 16 floats. A shorter vector is refused before GL could read past its
    // end; a longer one is accepted and its tail ignored.
    if (rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return 0;
    return makeFloatTexture(w, h, rgba.data(), filter);
}

GLuint ShaderEval::makeRgba8Texture(int w, int h, const std::uint8_t* rgba, GLenum filter)
{
    return trackTexture(makeTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE, rgba, filter));
}

GLuint ShaderEval::makeSolidTexture(int w, int h, float r, float g, float b, float a, GLenum filter)
{
    std::vector<float> texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Steps one texel of four floats at a time. The vector may die on return because glTexImage2D
    // has copied the texels by then.
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = r;
        texels[i + 1] = g;
        texels[i + 2] = b;
        texels[i + 3] = a;
    }
    return makeFloatTexture(w, h, texels.data(), filter);
}

bool ShaderEval::ensureQuad()
{
    if (mVao) return true;
    // The full-screen quad of the effect programs: u, v, then x, y, z per vertex.
    static const float kQuad[] = {
        0, 1, -1, 1, 0, 1, 1, 1, 1, 0, 0, 0, -1, -1, 0, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, 0, 1, -1, 0,
    };
    // Six vertices form two triangles sharing the diagonal from bottom left to top right. Corner
    // (-1, -1) has uv (0, 0), so v = 0 falls on row 0 of the image read back.
    glGenVertexArrays(1, &mVao);
    glGenBuffers(1, &mVbo);
    if (!mVao || !mVbo) return false;
    glBindVertexArray(mVao);
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Position is attribute 0 and uv attribute 1, which a custom vertex stage must match. The
    // stride is five floats, and position starts two floats in, after u and v.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

FloatImage ShaderEval::render(int w, int h)
{
    std::vector<FloatImage> images = renderTargets(w, h, 1);
    return images.empty() ? FloatImage() : std::move(images[0]);
}

// Leaves framebuffer 0 bound, the viewport at w x h, and blending and depth testing off. A success
// does not clear mLog, so the text describes this call only when the result is empty.
std::vector<FloatImage> ShaderEval::renderTargets(int w, int h, int count)
{
    std::vector<FloatImage> images;
    if (!mProgram) {
        mLog = "render: no program built";
        return images;
    }
    // Eight is the number of colour attachments and draw buffers that desktop OpenGL 3.0 and later
    // guarantee.
    if (w <= 0 || h <= 0 || count < 1 || count > 8) {
        mLog = "render: empty target size or no target";
        return images;
    }
    if (!ensureQuad()) {
        mLog = "render: quad could not be created";
        return images;
    }

    std::vector<GLuint> targets;
    std::vector<GLenum> buffers;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    for (int i = 0; i < count; ++i) {
        // These textures bypass trackTexture() because they are deleted at the end of this call;
        // tracking them would make release() delete the same names again.
        targets.push_back(makeTexture(w, h, GL_RGBA32F, GL_FLOAT, nullptr, GL_NEAREST));
        buffers.push_back(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers.back(), GL_TEXTURE_2D, targets.back(), 0);
    }
    // Maps fragment output i to attachment i. Without it a new framebuffer draws to attachment 0
    // alone.
    glDrawBuffers(count, buffers.data());
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        glViewport(0, 0, w, h);
        // Blending would mix the shader's output with the cleared target, so the values read back
        // would not be those it wrote.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        // Pixels the shader discards read back as four zeros.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(mProgram);
        glBindVertexArray(mVao);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);

        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int i = 0; i < count; ++i) {
            FloatImage image;
            image.width = w;
            image.height = h;
            image.data.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0.0f);
            // glReadPixels reads one attachment at a time, so the source is switched for each
            // image.
            glReadBuffer(buffers[static_cast<size_t>(i)]);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, image.data.data());
            images.push_back(std::move(image));
        }
        // GL keeps an error flag until it is read, so an error raised by a setter or texture call
        // before this render can be reported here as well.
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            std::ostringstream message;
            message << "render: GL error 0x" << std::hex << error;
            mLog = message.str();
            // Drops images already read, so callers see either a full set or none.
            images.clear();
        }
    } else {
        std::ostringstream message;
        message << "render: RGBA32F framebuffer incomplete, status 0x" << std::hex << status;
        mLog = message.str();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(count, targets.data());
    return images;
}

void ShaderEval::release()
{
    if (mProgram) glDeleteProgram(mProgram);
    // Handles return to 0 so that a second release() deletes nothing twice and the object can
    // build and render again.
    mProgram = 0;
    if (mVao) glDeleteVertexArrays(1, &mVao);
    if (mVbo) glDeleteBuffers(1, &mVbo);
    mVao = 0;
    mVbo = 0;
    // Covers units 0 to 15, including textures bound through bindTexture() that were made
    // elsewhere and are not deleted here.
    for (GLuint i = 0; i < 16; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    if (!mTextures.empty()) glDeleteTextures(static_cast<GLsizei>(mTextures.size()), mTextures.data());
    mTextures.clear();
    // A program deleted while current is only marked for deletion; this lets GL actually free it.
    glUseProgram(0);
}

} // namespace testsupport
