/*
 * Draws one texture over the whole of a framebuffer with a program built once in the constructor.
 * Draw() sets the state it needs and then unbinds the program, texture, vertex array and
 * framebuffer. The destructor deletes GL objects, so the context must still be current then.
 */
#include "PassthroughCopy.h"

#include "ToolProgram.h"

namespace render {
namespace {

// One triangle covering the screen, its corners made from the vertex index.
constexpr char kCopyVS[] = R"glsl(#version 410 core
out vec2 uv;
void main()
{
    uv = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

constexpr char kCopyFS[] = R"glsl(#version 410 core
in vec2 uv;
uniform sampler2D inputTexture;
out vec4 fragColor;
void main() { fragColor = texture(inputTexture, uv); }
)glsl";

} // namespace

PassthroughCopy::PassthroughCopy()
{
    mProgram = BuildToolProgram(kCopyVS, kCopyFS, "passthrough");
    // It holds no attributes, but a core profile context draws nothing without a vertex array
    // bound.
    glGenVertexArrays(1, &mVertexArray);
}

PassthroughCopy::~PassthroughCopy()
{
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteProgram(mProgram);
}

void PassthroughCopy::Draw(const testsupport::HostTexture& input, const testsupport::HostFramebuffer& output) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glViewport(0, 0, output.width, output.height);
    const GLfloat clear[4] = {0, 0, 0, 0}; // as the host clears before the module's frame
    glClearBufferfv(GL_COLOR, 0, clear);
    glUseProgram(mProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.id);
    glUniform1i(glGetUniformLocation(mProgram, "inputTexture"), 0);
    glBindVertexArray(mVertexArray);
    // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), so uv runs from 0 to 1 across the
    // visible part.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace render
