// Two triangles covering the viewport: u, v then x, y, z per vertex, bottom-left origin.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FullScreenQuad {
public:
    FullScreenQuad() = default;
    ~FullScreenQuad();
    FullScreenQuad(const FullScreenQuad&) = delete;
    FullScreenQuad& operator=(const FullScreenQuad&) = delete;

    bool Initialise();
    void Draw() const; // leaves no vertex array bound
    void Release();
    bool IsReady() const { return mVertexArray != 0; }

private:
    void* mContext = nullptr; // current when the quad was made
    GLuint mVertexArray = 0;
    GLuint mVertexBuffer = 0;
};

} // namespace ffglex
