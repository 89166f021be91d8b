/*
 * Compiles two shader stages and links them into a program that the caller owns. Each failure path
 * deletes the GL objects made so far before it throws.
 */
#include "ToolProgram.h"

#include "ToolError.h"

#include <string>

namespace render {
namespace {

GLuint compile(GLenum stage, const char* text, const std::string& what)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    // The log goes with the shader, so it is read before the delete; text past 1023 characters is
    // cut.
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    glDeleteShader(shader);
    throw Failure(what + " did not compile on this GL: " + log);
}

} // namespace

GLuint BuildToolProgram(const char* vertexText, const char* fragmentText, const char* what)
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexText, std::string("the ") + what + " vertex shader");
    GLuint fragment = 0;
    try {
        fragment = compile(GL_FRAGMENT_SHADER, fragmentText, std::string("the ") + what + " fragment shader");
    } catch (...) {
        // compile has already deleted its own failed shader, so only the vertex shader is left to
        // free.
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go when the program does.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    glDeleteProgram(program);
    throw Failure(std::string("the ") + what + " program did not link on this GL");
}

} // namespace render
