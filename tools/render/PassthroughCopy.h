// The bench's baseline: the input texture copied into the host's framebuffer by one
// full-screen draw, the least work any effect can do on the same host path.
#pragma once

#include "TestHost.h"

namespace render {

class PassthroughCopy {
public:
    PassthroughCopy(); // needs a current context; throws a failure when GL refuses
    ~PassthroughCopy();
    PassthroughCopy(const PassthroughCopy&) = delete;
    PassthroughCopy& operator=(const PassthroughCopy&) = delete;

    void Draw(const testsupport::HostTexture& input, const testsupport::HostFramebuffer& output) const;

private:
    GLuint mProgram = 0;
    GLuint mVertexArray = 0;
};

} // namespace render
