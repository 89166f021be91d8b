/*
 * Pairs one texture with a framebuffer that draws into it. Create builds and checks the pair,
 * restores the caller's bindings and hands over a cleared target; Clear can be repeated later.
 * Release gives both names up to the context recorded at creation and must come before
 * destruction, because the destructor only asserts.
 */
#include "ffgl/RenderTarget.h"

#include "ffgl/ContextRelease.h"
#include "ffgl/DebugLabel.h"
#include "ffgl/ScopedBindings.h"
#include "platform/Platform.h"

#include <atomic>
#include <cassert>
#include <limits>

namespace ffglex {
namespace {
std::atomic<unsigned long long> sCreatedObjects{0};

// FX_FILL_NEW_TARGETS: what a GPU may leave in new memory, NaN in float formats and
// opaque magenta in 8-bit ones, so that a read of a target before anything wrote it
// shows in the picture.
void FillWithGarbage(GLuint framebuffer, GLenum internalFormat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const bool fixedPoint = internalFormat == GL_RGBA8 || internalFormat == GL_R8;
    const GLfloat magenta[4] = {0.78f, 0.12f, 0.63f, 1.0f}, notANumber[4] = {nan, nan, nan, nan};
    ScopedFramebuffer bound(framebuffer);
    glClearBufferfv(GL_COLOR, 0, fixedPoint ? magenta : notANumber);
}

} // namespace

RenderTarget::~RenderTarget() { assert(mFramebuffer == 0 && mTexture == 0); }

bool RenderTarget::Create(int width, int height, GLenum internalFormat, const char* label)
{
    // Names still held would be overwritten and lost, so a change of size needs Release before
    // Create.
    if (Exists() || mTexture) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return false;

    mWidth = width;
    mHeight = height;
    mContext = platform::CurrentGLContext();
    glGenFramebuffers(1, &mFramebuffer);
    glGenTextures(1, &mTexture);
    // Counts names requested, two per attempt, and is never lowered on release; a steady value
    // between two readings means no target was created.
    sCreatedObjects += 2;
    if (!mFramebuffer || !mTexture) {
        Release();
        return false;
    }

    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    // No pixels are passed, so this only has to be a valid match for GL_RGBA: GL_R8 goes with
    // GL_FLOAT here and still gets 8-bit storage.
    const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
    // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));

    // Binding GL_FRAMEBUFFER replaces both the draw and the read binding, which may differ in the
    // caller, so each is saved and restored on its own.
    GLint previousDraw = 0, previousRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));

    // The bindings are already restored here, so Release does not delete a framebuffer this
    // function left bound.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    // A new texture's contents are undefined (llvmpipe happens to give zeros, other
    // drivers what the memory held): every target starts transparent black.
    if (platform::HasEnvironmentVariable("FX_FILL_NEW_TARGETS")) FillWithGarbage(mFramebuffer, internalFormat);
    Clear();
    LabelObject(GL_TEXTURE, mTexture, label);
    LabelObject(GL_FRAMEBUFFER, mFramebuffer, label);
    return true;
}

void RenderTarget::Clear()
{
    if (!Exists()) return;
    static const GLfloat kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ScopedFramebuffer bound(mFramebuffer);
    // Takes the colour as an argument, leaving the caller's glClearColor value untouched.
    glClearBufferfv(GL_COLOR, 0, kZero);
}

void RenderTarget::Release()
{
    ReleaseInContext(mContext, GlKind::Framebuffer, mFramebuffer);
    ReleaseInContext(mContext, GlKind::Texture, mTexture);
    // Zeroed names make a second Release harmless, as name 0 is ignored, and let Create run again.
    mFramebuffer = mTexture = 0;
    mWidth = mHeight = 0;
    mContext = nullptr;
}

unsigned long long RenderTarget::CreatedObjectCount() { return sCreatedObjects; }

} // namespace ffglex
