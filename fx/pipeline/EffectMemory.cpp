// Optional effect memory: echo frames of the input ("hist"), the effect's pre-pass at
// reduced size ("pre") and its state textures updated every frame ("state").
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PassDraw.h"

#include <algorithm>
#include <cmath>

using fx::pipeline::DrawPass;
using fx::pipeline::TextureUnits;

namespace {

constexpr double kMaxMemoryPixels = 2073600.0; // 1920 x 1080

int scaledSide(int side, float scale)
{
    return std::max(8, static_cast<int>(std::round(static_cast<float>(side) * scale)));
}

// Shrinks (w, h) to at most `budget` pixels, keeping the aspect ratio.
void limitPixels(int& w, int& h, double budget)
{
    const double pixels = static_cast<double>(w) * h;
    if (pixels <= budget) return;
    const double k = 1.0 / std::sqrt(pixels / budget);
    w = std::max(8, static_cast<int>(w * k));
    h = std::max(8, static_cast<int>(h * k));
}

} // namespace

void FXBase::RunEchoCapture(FrameValues& f)
{
    // 1-2. Ring size follows the viewport, at most 1920 x 1080 pixels.
    int w = scaledSide(f.savedWidth(), historyScale);
    int h = scaledSide(f.savedHeight(), historyScale);
    limitPixels(w, h, kMaxMemoryPixels);
    const int depth = std::min(historyDepth, 4);
    bool justAllocated = false;
    if (w != echoWidth || h != echoHeight || !echoTargets[0].Exists()) {
        for (auto& target : echoTargets) target.Release();
        bool created = true;
        for (int i = 0; i < depth && created; ++i) created = echoTargets[i].Create(w, h, GL_RGBA8);
        echoWidth = created ? w : 0;
        echoHeight = created ? h : 0;
        justAllocated = true;
    }

    // 3-4. Fill the whole ring after a reset, else one slot per interval.
    const bool fill = lastEchoTime < 0.0 || f.hostTime < lastEchoTime || f.hostTime - lastEchoTime > 1.5 ||
        justAllocated;
    float interval = historyInterval;
    if (const auto delay = GetParam("Delay")) interval = std::max(delay->GetValue(), 0.02f);

    // 5. Capture.
    if (echoWidth <= 0 || !(fill || f.hostTime - lastEchoTime >= interval)) return;
    auto capture = [&](int slot) {
        DrawPass(echoTargets[slot], echoProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            units.Bind(p, "inputTexture", 0, f.currentInput);
            p.Set("maxUV", f.maxU, f.maxV);
        });
        echoTime[slot] = f.hostTime;
    };
    if (fill) {
        for (int slot = 0; slot < depth; ++slot) capture(slot);
        echoNext = 0;
    } else {
        capture(echoNext);
        echoNext = (echoNext + 1) % depth;
    }
    lastEchoTime = f.hostTime;
    f.restoreViewport();
}

void FXBase::RunPrePass(FrameValues& f)
{
    // 1-4. At least 720 rows on large outputs, never below the render size on small ones,
    // within the pixel budget; or the fixed size.
    float s = preScale;
    if (f.rawRenderHeight > 720) {
        if (static_cast<float>(f.renderHeight) * s < 720.0f) s = 720.0f / static_cast<float>(f.renderHeight);
    } else if (static_cast<float>(f.renderHeight) * s < static_cast<float>(f.renderHeight)) {
        s = 1.0f;
    }
    int pw = scaledSide(f.renderWidth, s);
    int ph = scaledSide(f.renderHeight, s);
    limitPixels(pw, ph, std::max(4096.0, prePixelBudget));
    if (preFixedWidth > 0) {
        pw = preFixedWidth;
        ph = preFixedHeight;
    }

    // 5. (Re)create the target on a size change.
    if (pw != preWidth || ph != preHeight || !preTarget.Exists()) {
        preTarget.Release();
        if (preTarget.Create(pw, ph, preFixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F)) {
            preWidth = pw;
            preHeight = ph;
        } else {
            preWidth = preHeight = 0;
        }
    }
    if (preWidth < 1) return;

    // 6. Draw with the effect's own uniforms and the analysis fields.
    DrawPass(preTarget, preProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        SendDefaultUniforms(p);
        SendParams(p);
        p.Set("resolution", static_cast<float>(f.renderWidth), static_cast<float>(f.renderHeight));
        units.Bind(p, "inputTexture", 0, f.currentInput);
        p.Set("maxUV", f.maxU, f.maxV);
        units.Bind(p, "maskField", 1, maskFieldPair[maskFieldIndex].Texture());
        p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        p.Set("beatClock", f.beatClock);
        p.Set("preTexel", 1.0f / static_cast<float>(preWidth), 1.0f / static_cast<float>(preHeight));
        if (motionAnalysis) units.Bind(p, "motionField", 3, motionPair[motionIndex].Texture());
        units.Bind(p, "physField", 5, physPair[physIndex].Texture());
    });
    f.restoreViewport();
}

void FXBase::RunStatePasses(FrameValues& f)
{
    // 1-2. Size follows the viewport, at most 1920 x 1080 pixels.
    int sw = scaledSide(f.savedWidth(), stateScale);
    int sh = scaledSide(f.savedHeight(), stateScale);
    limitPixels(sw, sh, kMaxMemoryPixels);
    bool justCreated = false;
    if (sw != stateWidth || sh != stateHeight || !statePair[0].Exists()) {
        statePair[0].Release();
        statePair[1].Release();
        if (statePair[0].Create(sw, sh, GL_RGBA16F) && statePair[1].Create(sw, sh, GL_RGBA16F)) {
            stateWidth = sw;
            stateHeight = sh;
            justCreated = true;
        } else {
            statePair[0].Release();
            statePair[1].Release();
            stateWidth = stateHeight = 0;
        }
    }

    // 3. Time step; memory starts from zero after a pause, a jump back or a new size.
    const double d = f.hostTime - lastStateTime;
    if (lastStateTime < 0.0 || d < 0.0 || d > 1.0 || justCreated) {
        stateFrameDt = 1.0f / 60.0f;
        fx::pipeline::ClearToZero(statePair[0]);
        fx::pipeline::ClearToZero(statePair[1]);
    } else {
        stateFrameDt = static_cast<float>(std::clamp(d, 1.0 / 240.0, 1.0 / 15.0));
    }
    lastStateTime = f.hostTime;

    // 4. Each iteration reads the previous one's result.
    for (int n = 0; stateWidth > 0 && n < stateIterations; ++n) {
        DrawPass(statePair[1 - stateIndex], stateProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            p.Set("stateIter", n);
            SendDefaultUniforms(p);
            SendParams(p);
            p.Set("resolution", static_cast<float>(f.savedWidth()), static_cast<float>(f.savedHeight()));
            units.Bind(p, "inputTexture", 0, f.currentInput);
            p.Set("maxUV", f.maxU, f.maxV);
            units.Bind(p, "maskField", 1, maskFieldPair[maskFieldIndex].Texture());
            p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
            p.Set("beatClock", f.beatClock);
            units.Bind(p, "stateTex", 8, statePair[stateIndex].Texture());
            p.Set("stateTexel", 1.0f / static_cast<float>(stateWidth), 1.0f / static_cast<float>(stateHeight));
            p.Set("stateDt", stateFrameDt);
            if (motionAnalysis) units.Bind(p, "motionField", 3, motionPair[motionIndex].Texture());
            units.Bind(p, "physField", 5, physPair[physIndex].Texture());
            if (preEnabled && preWidth > 0) {
                units.Bind(p, "preTex", 4, preTarget.Texture());
                p.Set("preTexel", 1.0f / static_cast<float>(preWidth), 1.0f / static_cast<float>(preHeight));
            }
        });
        stateIndex ^= 1;
    }

    // 5.
    f.restoreViewport();
}
