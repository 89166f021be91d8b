/*
 * Uploads six fixed vertices once and redraws them on request. Initialise records the current GL
 * context, which Release later hands to ReleaseInContext for both objects; Draw needs the vertex
 * array built in between and does nothing without it.
 */
#include "ffgl/FullScreenQuad.h"

#include "ffgl/ContextRelease.h"
#include "platform/Platform.h"

#include <cassert>

namespace ffglex {
namespace {
// u, v, x, y, z
constexpr GLfloat kVertices[6][5] = {
    {0, 1, -1, 1, 0}, {1, 1, 1, 1, 0}, {0, 0, -1, -1, 0}, {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
} // namespace

// Makes no GL call: the owner must already have called Release, which zeroes both names.
FullScreenQuad::~FullScreenQuad() { assert(mVertexArray == 0 && mVertexBuffer == 0); }

bool FullScreenQuad::Initialise()
{
    if (IsReady()) return true;
    mContext = platform::CurrentGLContext();
    glGenVertexArrays(1, &mVertexArray);
    glGenBuffers(1, &mVertexBuffer);
    if (!mVertexArray || !mVertexBuffer) {
        Release();
        return false;
    }
    // Both bindings are saved because Initialise, unlike Draw, puts back what it found.
    GLint previousArray = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glBindVertexArray(mVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    constexpr GLsizei kStride = 5 * sizeof(GLfloat);
    glEnableVertexAttribArray(0);
    // Attribute 0 takes x, y, z, which start 8 bytes into each 20-byte vertex; attribute 1 takes
    // u, v from byte 0. The call records the buffer bound at that moment, so mVertexBuffer must be
    // bound first.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    return true;
}

void FullScreenQuad::Draw() const
{
    if (!mVertexArray) return;
    // Back to no vertex array afterwards, without asking GL what was bound: a state
    // query on every pass can make threaded drivers wait for the GPU.
    glBindVertexArray(mVertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void FullScreenQuad::Release()
{
    ReleaseInContext(mContext, GlKind::Buffer, mVertexBuffer);
    ReleaseInContext(mContext, GlKind::VertexArray, mVertexArray);
    mVertexBuffer = mVertexArray = 0;
    mContext = nullptr;
}

} // namespace ffglex
