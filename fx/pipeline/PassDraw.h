// The mechanics every helper pass shares: bind the target's framebuffer (restoring
// the previous bindings afterwards), set the viewport to the target, make the program
// current, bind textures to numbered units, draw the full-screen quad, unbind.
#pragma once

#include "ffgl/FFGLShader.h"
#include "ffgl/FullScreenQuad.h"
#include "ffgl/RenderTarget.h"
#include "ffgl/ScopedBindings.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace fx::pipeline {

// Texture units bound for one draw; all are unbound, and unit 0 made active, at the end.
class TextureUnits {
public:
    TextureUnits() = default;
    ~TextureUnits() { UnbindAll(); }
    TextureUnits(const TextureUnits&) = delete;
    TextureUnits& operator=(const TextureUnits&) = delete;

    void Bind(ffglex::FFGLShader& program, const char* sampler, int unit, GLuint texture)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        program.Set(sampler, unit);
        mBound |= 1u << unit;
    }

    void UnbindAll()
    {
        if (!mBound) return;
        for (int unit = 0; unit < 32; ++unit) {
            if (mBound & (1u << unit)) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, 0);
            }
        }
        glActiveTexture(GL_TEXTURE0);
        mBound = 0;
    }

private:
    unsigned mBound = 0;
};

// Draws one pass into `target`; `setup(program, units)` sets its uniforms and textures.
template <class Setup>
void DrawPass(ffglex::RenderTarget& target, ffglex::FFGLShader& program, const ffglex::FullScreenQuad& quad,
              Setup&& setup)
{
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffglex::ScopedProgram use(program.GetGLID());
    TextureUnits units;
    setup(program, units);
    quad.Draw();
}

// Makes `more` colour attachments 1, 2, ... of `target`'s framebuffer, next to its own
// texture, so that one draw writes them all; a 0 ends the list. False when the
// framebuffer is incomplete.
inline bool AttachMoreOutputs(const ffglex::RenderTarget& target, std::initializer_list<GLuint> more)
{
    ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
    GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE};
    GLsizei count = 1;
    for (const GLuint texture : more) {
        if (!texture || count == 4) break;
        buffers[count] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(count);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, buffers[count], GL_TEXTURE_2D, texture, 0);
        ++count;
    }
    glDrawBuffers(count, buffers);
    return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Per-frame fading of a trail whose factor per frame at 60 frames per second is
// `decay`, so that the fading per second is the same at any frame rate.
inline float TrailDecay(float decay, float frameDt)
{
    const double clamped = std::clamp(decay, 0.0f, 0.999f);
    return static_cast<float>(std::pow(clamped, 60.0 * frameDt));
}

} // namespace fx::pipeline
