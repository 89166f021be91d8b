// Evaluates GLSL on the GPU for tests: compiles a fragment program, draws the full-screen
// quad into a small RGBA32F target and reads the floats back. Needs a current GL context
// with loaded entry points; makes no GL call in its constructor or destructor, so every
// test ends with release(), which deletes everything the object made.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A read-back image: RGBA floats, row 0 at the bottom (GL order).
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> data;

    bool empty() const { return data.empty(); }
    const float* at(int x, int y) const { return &data[(static_cast<size_t>(y) * width + x) * 4]; }
    float at(int x, int y, int channel) const { return at(x, y)[channel]; }
};

class ShaderEval {
public:
    ShaderEval() = default;
    ShaderEval(const ShaderEval&) = delete;
    ShaderEval& operator=(const ShaderEval&) = delete;

    // Compiles both stages and links them; the vertex stage defaults to the pass vertex
    // stage (uv 0..1 across the target). Replaces a program built before. False with
    // log() naming the stage, giving the driver's message and quoting the source lines
    // it points at (Mesa's "0:LINE(COLUMN)" form).
    bool build(const std::string& fragment);
    bool build(const std::string& fragment, const std::string& vertex);
    const std::string& log() const { return mLog; }
    GLuint program() const { return mProgram; }

    // Uniform setters on the built program; false when the program has no such active
    // uniform (the set is then skipped, as GL would do).
    bool setFloat(const char* name, float v);
    bool setVec2(const char* name, float x, float y);
    bool setVec3(const char* name, float x, float y, float z);
    bool setVec4(const char* name, float x, float y, float z, float w);
    bool setVec4Array(const char* name, const float* values, int count);
    bool setInt(const char* name, int v);

    // Binds texture on unit and points the sampler uniform name at that unit.
    bool bindTexture(const char* name, int unit, GLuint texture);

    // Input textures from arrays of w x h RGBA texels (row 0 at the bottom), clamped to
    // edge; deleted by release(). 0 on failure.
    GLuint makeFloatTexture(int w, int h, const float* rgba, GLenum filter = GL_LINEAR);
    GLuint makeFloatTexture(int w, int h, const std::vector<float>& rgba, GLenum filter = GL_LINEAR);
    GLuint makeRgba8Texture(int w, int h, const std::uint8_t* rgba, GLenum filter = GL_LINEAR);
    // A texture of one colour.
    GLuint makeSolidTexture(int w, int h, float r, float g, float b, float a, GLenum filter = GL_LINEAR);

    // Draws the quad with the built program into a fresh w x h RGBA32F target (deleted
    // afterwards) and reads it back. Empty image and log() set on failure.
    FloatImage render(int w, int h);
    // The same into `count` targets at once, fragment outputs 0, 1, ... (at most 8);
    // empty on failure.
    std::vector<FloatImage> renderTargets(int w, int h, int count);

    // Deletes the program, the quad and every texture made here.
    void release();

private:
    GLint location(const char* name);
    bool ensureQuad();
    GLuint trackTexture(GLuint texture);

    GLuint mProgram = 0;
    GLuint mVao = 0;
    GLuint mVbo = 0;
    std::vector<GLuint> mTextures;
    std::string mLog;
};

} // namespace testsupport
