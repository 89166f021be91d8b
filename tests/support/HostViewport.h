// Host calls with a viewport and bindings of the test's choosing, and the bindings a
// frame leaves behind.
#pragma once

#include "TestHost.h"

#include <GL/glew.h>

namespace testsupport {

struct GlBindings {
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
};

inline GlBindings CurrentBindings()
{
    GlBindings b;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &b.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &b.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, b.viewport);
    return b;
}

// Binds `output` with the viewport (x, y, w, h), which may be larger than the
// framebuffer (drawing outside it is clipped: size rules can be tested on small
// buffers), and calls process. `after` (optional) receives the bindings right after;
// `readFramebuffer` (optional) is bound for reading instead of `output`.
inline uint32_t ProcessWithViewport(const Host& host, void* instance, const HostTexture& input,
                                    const HostFramebuffer& output, int x, int y, int w, int h,
                                    GlBindings* after = nullptr, GLuint readFramebuffer = 0)
{
    FFGLTextureStruct texture{};
    texture.Width = texture.HardwareWidth = static_cast<uint32_t>(input.width);
    texture.Height = texture.HardwareHeight = static_cast<uint32_t>(input.height);
    texture.Handle = input.id;
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct process{};
    process.numInputTextures = 1;
    process.inputTextures = inputs;
    process.HostFBO = output.framebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    if (readFramebuffer) glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glViewport(x, y, w, h);
    const uint32_t result = host.CallPointer(FF_PROCESS_OPENGL, &process, instance);
    if (after) *after = CurrentBindings();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

} // namespace testsupport
