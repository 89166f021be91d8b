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
    ~ScopedFramebuffer()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mPreviousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mPreviousRead));
    }
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    GLint mPreviousDraw = 0;
    GLint mPreviousRead = 0;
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
