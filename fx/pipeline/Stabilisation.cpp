// The "stab" stage: the input picture's alpha smoothed over time into a stabilised copy
// that every later pass reads, and the reveal history that compares two such copies.
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/RevealFS.h"

#include <algorithm>

using fx::pipeline::CountDown;
using fx::pipeline::DrawPass;
using fx::pipeline::TextureUnits;
using fx::pipeline::WarmFlag;

void FXBase::RunStabilisationStage(FrameValues& f)
{
    const auto scope = GetParam("Scope");
    const bool personScope = !scope || scope->GetValue() >= 0.5f;
    const bool revealWanted = motionReveal && ParamValueOr("Motion_Mode", 0.0f) > 0.5f &&
        ParamValueOr("Motion", 1.0f) > 0.001f;

    // 1-2. Off: the passes read the host's picture.
    if (!((personScope && f.edgeSmooth > 0.001f) || revealWanted)) {
        stabiliseActive = false;
        revealActive = false;
        return;
    }

    // 3. Restarts warm up again.
    if (!stabiliseActive) {
        stableInputWarm = 2;
        revealWarm = 2;
    }
    if (revealWanted && !revealActive) revealWarm = 2;
    stabiliseActive = true;
    revealActive = revealWanted;

    // 4. The input's allocated size, never above the render size when scaled down.
    int width = std::max(1, f.allocatedWidth);
    int height = std::max(1, f.allocatedHeight);
    if (f.renderScale < 0.999f) {
        width = std::min(width, f.renderWidth);
        height = std::min(height, f.renderHeight);
    }

    // 5. (Re)create the stabilised copies; the reveal history restarts with them.
    if (width != stableInputWidth || height != stableInputHeight || !stableInputPair[0].Exists() ||
        !stableInputPair[1].Exists()) {
        stableInputPair[0].Release();
        bool created = stableInputPair[0].Create(width, height, GL_RGBA8);
        stableInputPair[1].Release();
        created = created && stableInputPair[1].Create(width, height, GL_RGBA8);
        revealPair[0].Release();
        revealPair[1].Release();
        stableInputWidth = width;
        stableInputHeight = height;
        stableInputWarm = 2;
        revealWarm = 2;
        if (!created) return;
    }

    // 6. The reveal history needs its program and its pair.
    if (revealWanted) {
        if (!revealProgram.IsReady() && !revealProgramFailed &&
            !revealProgram.Compile(fx::shaders::kPassVertexSource, fx::shaders::kRevealFS, "reveal"))
            revealProgramFailed = true;
        if (revealProgram.IsReady() && !revealPair[0].Exists()) {
            const bool created = revealPair[0].Create(width, height, GL_RGBA8) &&
                revealPair[1].Create(width, height, GL_RGBA8);
            if (created) {
                // Start from an empty history rather than whatever the new textures hold.
                fx::pipeline::ClearToZero(revealPair[0]);
                fx::pipeline::ClearToZero(revealPair[1]);
                revealWarm = 2;
            } else {
                revealPair[0].Release();
                revealPair[1].Release();
            }
        }
    }
    const bool revealRuns = revealWanted && revealProgram.IsReady() && revealPair[0].Exists();

    // 7. Input stabilisation.
    DrawPass(stableInputPair[1 - stableInputIndex], inputStabProgram, quad,
             [&](ffglex::FFGLShader& p, TextureUnits& units) {
                 units.Bind(p, "inputTexture", 0, f.hostInput);
                 units.Bind(p, "prevTex", 1, stableInputPair[stableInputIndex].Texture());
                 p.Set("amin", f.amin);
                 p.Set("warm", WarmFlag(stableInputWarm));
             });
    stableInputIndex ^= 1;
    CountDown(stableInputWarm);
    f.currentInput = stableInputPair[stableInputIndex].Texture();

    // 8. Reveal history: changed pixels of the last two stabilised frames, fading.
    if (revealRuns) {
        const float sens = ParamValueOr("Motion_Sens", 0.6f);
        const float decay = fx::pipeline::TrailDecay(ParamValueOr("Motion_Decay", 0.92f), frameDt);
        const float warm = (revealWarm < 1 && stableInputWarm < 1) ? 1.0f : 0.0f;
        DrawPass(revealPair[1 - revealIndex], revealProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            units.Bind(p, "curTex", 0, stableInputPair[stableInputIndex].Texture());
            units.Bind(p, "prevTex", 1, stableInputPair[1 - stableInputIndex].Texture());
            units.Bind(p, "histTex", 2, revealPair[revealIndex].Texture());
            p.Set("texel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
            p.Set("thr", 0.14f - 0.11f * sens);
            p.Set("decay", decay);
            p.Set("warm", warm);
        });
        revealIndex ^= 1;
        CountDown(revealWarm);
    }
    f.restoreViewport();
}
