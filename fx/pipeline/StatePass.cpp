/*
 * Keeps a texture that feeds back into itself from frame to frame. Run sizes the pair, takes a
 * time step from the host's clock or empties the memory, then draws the program once for each
 * iteration, swapping after each draw, and publishes the newest result in f.memory. mWidth also
 * tells whether the pair exists: at 0 the draws are skipped and texture 0 is published.
 */
#include "fx/pipeline/StatePass.h"

#include "fx/pipeline/MemorySize.h"
#include "fx/pipeline/PassDraw.h"

namespace fx::pipeline {

bool StatePass::Ensure(const std::string& vertexSource, const std::string& fragmentSource)
{
    return mProgram.Compile(vertexSource, fragmentSource, "state pass");
}

bool StatePass::Ensure(int width, int height)
{
    // Reset on each call, so the flag is true only in the frame that made the pair, and Run
    // empties the memory once for it.
    mJustMade = false;
    if (width == mWidth && height == mHeight && mState.Exists()) return true;
    const bool created = mState.Create(width, height, GL_RGBA16F, "state");
    mWidth = created ? width : 0;
    mHeight = created ? height : 0;
    mJustMade = created;
    return created;
}

void StatePass::Run(FrameValues& f, const StateSettings& settings, ffglqs::Plugin& effect,
                    const ffglex::FullScreenQuad& quad)
{
    // 1-2. Size follows the viewport, at most 1920 x 1080 pixels.
    int w = ScaledSide(f.savedWidth(), settings.scale);
    int h = ScaledSide(f.savedHeight(), settings.scale);
    LimitPixels(w, h, kMaxMemoryPixels);
    Ensure(w, h);

    // 3. Time step; memory starts from zero after a pause, a jump back or a new size.
    const double d = f.hostTime - mLastTime;
    // A step of 0.1 s keeps the memory but is cut to 1/15 s; one of 1.5 s empties it and counts as
    // 1/60 s.
    if (mLastTime < 0.0 || d < 0.0 || d > 1.0 || mJustMade) {
        mFrameDt = 1.0f / 60.0f;
        mState.Clear();
    } else {
        mFrameDt = static_cast<float>(std::clamp(d, 1.0 / 240.0, 1.0 / 15.0));
    }
    mLastTime = f.hostTime;

    // 4. Each iteration reads the previous one's result.
    for (int n = 0; mWidth > 0 && n < settings.iterations; ++n) {
        Draw(n, f, effect, quad);
        // Swapping after each draw makes Read() the last result once the loop ends; with no
        // iterations the previous frame's state is published again.
        mState.Swap();
    }
    f.restoreViewport();

    f.memory.state = mWidth > 0 ? mState.Read().Texture() : 0;
    f.memory.stateTexel[0] = mWidth > 0 ? 1.0f / static_cast<float>(mWidth) : 0.0f;
    f.memory.stateTexel[1] = mHeight > 0 ? 1.0f / static_cast<float>(mHeight) : 0.0f;
    f.memory.stateDt = mFrameDt;
}

void StatePass::Draw(int iteration, const FrameValues& f, ffglqs::Plugin& effect, const ffglex::FullScreenQuad& quad)
{
    DrawPass(mState.Write(), mProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        p.Set("stateIter", iteration);
        effect.SendDefaultUniforms(p);
        effect.SendParams(p);
        p.Set("resolution", static_cast<float>(f.savedWidth()), static_cast<float>(f.savedHeight()));
        units.Bind(p, "inputTexture", 0, f.currentInput);
        p.Set("maxUV", f.maxU, f.maxV);
        units.Bind(p, "maskField", 1, f.fields.mask);
        p.Set("fxPersonMatte", f.PersonMatteFlag());
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("beatClock", f.beatClock);
        // Read() is the target not being drawn into: sampling the one under the draw would be
        // undefined in GL.
        units.Bind(p, "stateTex", 8, mState.Read().Texture());
        p.Set("stateTexel", 1.0f / static_cast<float>(mWidth), 1.0f / static_cast<float>(mHeight));
        p.Set("stateDt", mFrameDt);
        if (f.fields.motion) units.Bind(p, "motionField", 3, f.fields.motion);
        units.Bind(p, "physField", 5, f.fields.physics);
        if (f.memory.pre) {
            units.Bind(p, "preTex", 4, f.memory.pre);
            p.Set("preTexel", f.memory.preTexel[0], f.memory.preTexel[1]);
        }
    });
}

void StatePass::Release()
{
    mProgram.FreeGLResources();
    mState.Release();
    mWidth = mHeight = 0;
    // A negative last time makes the next Run start from empty memory.
    mLastTime = -1.0;
}

} // namespace fx::pipeline
