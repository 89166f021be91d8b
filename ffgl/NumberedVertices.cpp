/*
 * Fills a buffer with consecutive floats and draws from it as triangles. Initialise must succeed
 * before Draw does anything, and Release must run before destruction, since the destructor only
 * asserts. The context recorded by Initialise decides where Release may delete the names.
 */
#include "ffgl/NumberedVertices.h"

#include "ffgl/ContextRelease.h"
#include "ffgl/DebugLabel.h"
#include "platform/Platform.h"

#include <cassert>
#include <vector>

namespace ffglex {

NumberedVertices::~NumberedVertices() { assert(mVertexArray == 0 && mVertexBuffer == 0); }

bool NumberedVertices::Initialise(int count, const char* label)
{
    // A ready object keeps its first count, even when another is asked for; changing it takes a
    // Release first.
    if (IsReady()) return true;
    // Floats hold every vertex number exactly up to 2^24.
    if (count <= 0 || count > (1 << 24)) return false;
    // Recorded before any name exists, so that the failure path below releases into the right
    // context.
    mContext = platform::CurrentGLContext();
    glGenVertexArrays(1, &mVertexArray);
    glGenBuffers(1, &mVertexBuffer);
    if (!mVertexArray || !mVertexBuffer) {
        Release();
        return false;
    }
    std::vector<GLfloat> numbers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) numbers[static_cast<size_t>(i)] = static_cast<GLfloat>(i);
    // The array buffer binding is not part of vertex array state, so both are saved and restored
    // separately.
    GLint previousArray = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glBindVertexArray(mVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(numbers.size() * sizeof(GLfloat)), numbers.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(kVertexNumberLocation);
    // Stores the buffer bound now in the vertex array, which is why Draw binds only the array.
    glVertexAttribPointer(kVertexNumberLocation, 1, GL_FLOAT, GL_FALSE, sizeof(GLfloat), nullptr);
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    LabelObject(GL_VERTEX_ARRAY, mVertexArray, label);
    LabelObject(GL_BUFFER, mVertexBuffer, label);
    mCount = count;
    return true;
}

void NumberedVertices::Draw() const
{
    if (!mVertexArray) return;
    glBindVertexArray(mVertexArray);
    glDrawArrays(GL_TRIANGLES, 0, mCount);
    glBindVertexArray(0);
}

void NumberedVertices::Release()
{
    ReleaseInContext(mContext, GlKind::Buffer, mVertexBuffer);
    ReleaseInContext(mContext, GlKind::VertexArray, mVertexArray);
    mVertexBuffer = mVertexArray = 0;
    mCount = 0;
    mContext = nullptr;
}

} // namespace ffglex
