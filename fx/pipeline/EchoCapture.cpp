/*
 * Keeps a ring of recent input frames and hands their textures and ages to the frame values. Run
 * sizes the ring, captures when a reset or the interval calls for it, and then calls Hand even
 * when nothing was captured, so ages keep growing between captures. mNext is the slot to be
 * written next, which makes the slot before it the newest.
 */
#include "fx/pipeline/EchoCapture.h"

#include "fx/pipeline/MemorySize.h"
#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/EchoCaptureFS.h"
#include "fx/shaders/PassVertex.h"

namespace fx::pipeline {

bool EchoCapture::Ensure()
{
    return mProgram.Compile(shaders::kPassVertexSource, shaders::kEchoCaptureFS, "echo capture");
}

bool EchoCapture::Ensure(int width, int height, int depth)
{
    mJustMade = false;
    if (width == mWidth && height == mHeight && mRing[0].Exists()) return true;
    for (auto& target : mRing) target.Release();
    bool created = true;
    for (int i = 0; i < depth && created; ++i) created = mRing[i].Create(width, height, GL_RGBA8, "echo frame");
    // A zero width marks a failed ring: Run then captures nothing and Hand reports no echoes.
    mWidth = created ? width : 0;
    mHeight = created ? height : 0;
    mJustMade = true;
    return created;
}

void EchoCapture::Run(FrameValues& f, const EchoSettings& settings, const ffglex::FullScreenQuad& quad)
{
    // 1-2. Ring size follows the viewport, at most 1920 x 1080 pixels.
    int w = ScaledSide(f.savedWidth(), settings.scale);
    int h = ScaledSide(f.savedHeight(), settings.scale);
    LimitPixels(w, h, kMaxMemoryPixels);
    const int depth = std::min(settings.depth, 4);
    // Must come before the fill test, which reads the mJustMade flag set here.
    Ensure(w, h, depth);

    // 3-4. Fill the whole ring after a reset, else one slot per interval.
    const bool fill = mLastTime < 0.0 || f.hostTime < mLastTime || f.hostTime - mLastTime > 1.5 || mJustMade;
    const float interval = f.params.hasDelay ? std::max(f.params.delay, 0.02f) : settings.interval;

    // 5. Capture.
    if (mWidth > 0 && (fill || f.hostTime - mLastTime >= interval)) {
        // A fill puts the current frame in each slot, so no echo shows an empty target or a
        // picture from before a time jump.
        if (fill) {
            for (int slot = 0; slot < depth; ++slot) Capture(slot, f, quad);
            mNext = 0;
        } else {
            Capture(mNext, f, quad);
            mNext = (mNext + 1) % depth;
        }
        mLastTime = f.hostTime;
        f.restoreViewport();
    }
    Hand(f, settings.depth);
}

void EchoCapture::Capture(int slot, const FrameValues& f, const ffglex::FullScreenQuad& quad)
{
    DrawPass(mRing[slot], mProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "inputTexture", 0, f.currentInput);
        p.Set("maxUV", f.maxU, f.maxV);
    });
    mTime[slot] = f.hostTime;
}

// The echo frames for the main pass, newest first; an effect that keeps fewer than four
// sees its oldest one in the remaining places.
void EchoCapture::Hand(FrameValues& f, int depth) const
{
    f.memory.echoCount = 0;
    if (mWidth <= 0) return;
    for (int i = 0; i < 4; ++i) {
        const int back = std::min(i, depth - 1);
        // The remainder of a negative number is negative in C++, hence the added depth. With depth
        // 4 and mNext 1, the newest is slot 0 and the one before it is -1 + 4 = 3.
        const int slot = ((mNext - 1 - back) % depth + depth) % depth;
        f.memory.echo[i] = mRing[slot].Texture();
        const double age = f.hostTime - mTime[slot];
        f.memory.echoAge[i] = age > 0.0 ? static_cast<float>(age) : 0.0f;
    }
    f.memory.echoCount = depth;
}

void EchoCapture::Release()
{
    mProgram.FreeGLResources();
    for (auto& target : mRing) target.Release();
    mNext = mWidth = mHeight = 0;
    // The negative time makes the next Run fill the whole ring.
    mLastTime = -1.0;
}

} // namespace fx::pipeline
