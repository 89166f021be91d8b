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
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    if (readFramebuffer) glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glViewport(x, y, w, h);
    const uint32_t result = host.ProcessBound(instance, TextureRecord(input), output.framebuffer);
    if (after) *after = CurrentBindings();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

} // namespace testsupport
