// A vertex array whose one attribute (location kVertexNumberLocation) holds each
// vertex's number, 0 .. count - 1, for vertex stages that place geometry by number
// (the tile grids). They read that attribute instead of gl_VertexID: softpipe splits a
// draw into runs of 4096 vertices and starts gl_VertexID again in each, so every tile
// past the 682nd landed on an earlier one and its pixels were never drawn.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// The attribute location of the vertex number (0 and 1 are the full-screen quad's).
constexpr GLuint kVertexNumberLocation = 2;

class NumberedVertices {
public:
    NumberedVertices() = default;
    ~NumberedVertices();
    NumberedVertices(const NumberedVertices&) = delete;
    NumberedVertices& operator=(const NumberedVertices&) = delete;

    // `count` vertices, numbered; `label` names the array and its buffer for GPU
    // debuggers. False (nothing left behind) when GL cannot make them.
    bool Initialise(int count, const char* label);
    // Draws them all as triangles; leaves no vertex array bound.
    void Draw() const;
    void Release();
    bool IsReady() const { return mVertexArray != 0; }

private:
    void* mContext = nullptr; // current when the array was made
    GLuint mVertexArray = 0;
    GLuint mVertexBuffer = 0;
    GLsizei mCount = 0;
};

} // namespace ffglex
