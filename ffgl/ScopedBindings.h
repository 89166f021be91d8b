// Scoped GL bindings that leave the context as they found it (or at the neutral
// binding the rest of the plugin expects: texture unit 0, no program).
#pragma once

#include <GL/glew.h>

namespace ffglex {

// Binds a framebuffer for drawing; restores the previous draw and read bindings.
class ScopedFramebuffer {
public:
    explicit ScopedFramebuffer(GLuint framebuffer)
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mPreviousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mPreviousRead);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    }
    ~ScopedFramebuffer() { EndScope(); }
    void EndScope()
    {
        if (mEnded) return;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mPreviousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mPreviousRead));
        mEnded = true;
    }
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    GLint mPreviousDraw = 0;
    GLint mPreviousRead = 0;
    bool mEnded = false;
};

// Selects a texture unit; returns to unit 0.
class ScopedTextureUnit {
public:
    explicit ScopedTextureUnit(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedTextureUnit() { glActiveTexture(GL_TEXTURE0); }
    ScopedTextureUnit(const ScopedTextureUnit&) = delete;
    ScopedTextureUnit& operator=(const ScopedTextureUnit&) = delete;
};

// Binds a 2D texture on the active unit; unbinds it at the end.
class ScopedTexture2D {
public:
    explicit ScopedTexture2D(GLuint texture) { glBindTexture(GL_TEXTURE_2D, texture); }
    ~ScopedTexture2D() { glBindTexture(GL_TEXTURE_2D, 0); }
    ScopedTexture2D(const ScopedTexture2D&) = delete;
    ScopedTexture2D& operator=(const ScopedTexture2D&) = delete;
};

// Makes a program current; makes none current at the end.
class ScopedProgram {
public:
    explicit ScopedProgram(GLuint program) { glUseProgram(program); }
    ~ScopedProgram() { glUseProgram(0); }
    ScopedProgram(const ScopedProgram&) = delete;
    ScopedProgram& operator=(const ScopedProgram&) = delete;
};

} // namespace ffglex
