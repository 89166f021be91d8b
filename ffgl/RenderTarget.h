// One 2D colour texture with its own framebuffer: linear filtering, clamp to edge, and
// transparent black when made (GL leaves a new texture's contents undefined).
// Move-only; the destructor makes no GL call, Release() frees the GL objects in the
// context that made them (ffgl/ContextRelease.h).
#pragma once

#include <GL/glew.h>

namespace ffglex {

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Fails when the target already exists (release first), for a size the driver
    // cannot hold, or when the framebuffer is incomplete; nothing is left behind then.
    // `label` names the texture and the framebuffer for GPU debuggers.
    bool Create(int width, int height, GLenum internalFormat, const char* label = nullptr);
    void Release();
    // To transparent black, leaving the framebuffer binding and the clear colour as they
    // were. Create does it to every new target.
    void Clear();

    bool Exists() const { return mFramebuffer != 0; }
    explicit operator bool() const { return Exists(); }
    GLuint Texture() const { return mTexture; }
    GLuint Framebuffer() const { return mFramebuffer; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

    // Number of textures and framebuffers created by every target in the process.
    static unsigned long long CreatedObjectCount();

private:
    int mWidth = 0;
    int mHeight = 0;
    void* mContext = nullptr; // current when the target was made
    GLuint mFramebuffer = 0;
    GLuint mTexture = 0;
};

} // namespace ffglex
