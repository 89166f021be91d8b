// The GL objects alive in the current context, by kind, for tests that check that
// instances and pools give back everything they made.
#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace testsupport {

// Names of one kind that GL reports as live, scanned up to a bound past the newest name.
inline std::set<GLuint> LiveNames(const std::function<GLboolean(GLuint)>& isLive, GLuint newest)
{
    const GLuint limit = std::max<GLuint>(newest * 2, 8192);
    std::set<GLuint> names;
    for (GLuint name = 1; name <= limit; ++name)
        if (isLive(name)) names.insert(name);
    return names;
}

struct LiveObjects {
    std::set<GLuint> programs, shaders, textures, framebuffers, vertexArrays, buffers;

    static LiveObjects Scan()
    {
        // A fresh name of each kind bounds the scan (GL hands out increasing names).
        GLuint program = glCreateProgram();
        GLuint texture = 0, framebuffer = 0, vertexArray = 0, buffer = 0;
        glGenTextures(1, &texture);
        glGenFramebuffers(1, &framebuffer);
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &buffer);
        glDeleteProgram(program);
        glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &buffer);

        LiveObjects live;
        live.programs = LiveNames([](GLuint n) { return glIsProgram(n); }, program);
        live.shaders = LiveNames([](GLuint n) { return glIsShader(n); }, program);
        live.textures = LiveNames([](GLuint n) { return glIsTexture(n); }, texture);
        live.framebuffers = LiveNames([](GLuint n) { return glIsFramebuffer(n); }, framebuffer);
        live.vertexArrays = LiveNames([](GLuint n) { return glIsVertexArray(n); }, vertexArray);
        live.buffers = LiveNames([](GLuint n) { return glIsBuffer(n); }, buffer);
        return live;
    }
};

inline void ExpectSameObjects(const LiveObjects& before, const LiveObjects& after)
{
    EXPECT_EQ(after.programs, before.programs) << "programs";
    EXPECT_EQ(after.shaders, before.shaders) << "shader objects";
    EXPECT_EQ(after.textures, before.textures) << "textures";
    EXPECT_EQ(after.framebuffers, before.framebuffers) << "framebuffers";
    EXPECT_EQ(after.vertexArrays, before.vertexArrays) << "vertex arrays";
    EXPECT_EQ(after.buffers, before.buffers) << "buffers";
}

} // namespace testsupport
