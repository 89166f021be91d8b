// The GL objects alive in the current context, by kind, for the tests and the soak,
// which check that instances and pools give back everything they made.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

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
    std::set<GLuint> programs, shaders, textures, framebuffers, vertexArrays, buffers, queries;

    static LiveObjects Scan()
    {
        // A fresh name of each kind bounds the scan (GL hands out increasing names).
        GLuint program = glCreateProgram();
        GLuint texture = 0, framebuffer = 0, vertexArray = 0, buffer = 0, query = 0;
        glGenQueries(1, &query);
        glGenTextures(1, &texture);
        glGenFramebuffers(1, &framebuffer);
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &buffer);
        glDeleteProgram(program);
        glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &buffer);
        glDeleteQueries(1, &query);

        LiveObjects live;
        live.programs = LiveNames([](GLuint n) { return glIsProgram(n); }, program);
        live.shaders = LiveNames([](GLuint n) { return glIsShader(n); }, program);
        live.textures = LiveNames([](GLuint n) { return glIsTexture(n); }, texture);
        live.framebuffers = LiveNames([](GLuint n) { return glIsFramebuffer(n); }, framebuffer);
        live.vertexArrays = LiveNames([](GLuint n) { return glIsVertexArray(n); }, vertexArray);
        live.buffers = LiveNames([](GLuint n) { return glIsBuffer(n); }, buffer);
        live.queries = LiveNames([](GLuint n) { return glIsQuery(n); }, query);
        return live;
    }
};

// The kinds whose names differ, for a message; empty when both scans agree.
inline std::string DifferingKinds(const LiveObjects& a, const LiveObjects& b)
{
    std::string kinds;
    auto add = [&](const char* kind, const std::set<GLuint>& x, const std::set<GLuint>& y) {
        if (x != y)
            kinds += std::string(kinds.empty() ? "" : ", ") + kind + " " + std::to_string(x.size()) + " -> " +
                std::to_string(y.size());
    };
    add("programs", a.programs, b.programs);
    add("shader objects", a.shaders, b.shaders);
    add("textures", a.textures, b.textures);
    add("framebuffers", a.framebuffers, b.framebuffers);
    add("vertex arrays", a.vertexArrays, b.vertexArrays);
    add("buffers", a.buffers, b.buffers);
    add("queries", a.queries, b.queries);
    return kinds;
}

} // namespace testsupport
