// Body physics: optical flow of the stabilised mask drives a damped spring. One
// program drawn twice (stage 0 keeps the spring velocity, stage 1 the body velocity
// and displacement), then on big outputs a once-per-frame low-pass of the displacement.
#include "fx/pipeline/FrameValues.h"
#include "fx/pipeline/PassDraw.h"

#include <algorithm>

using fx::pipeline::CountDown;
using fx::pipeline::DrawPass;
using fx::pipeline::TextureUnits;
using fx::pipeline::WarmFlag;

void FXBase::RunBodyPhysics(FrameValues& f)
{
    f.inertia = ParamValueOr("Inertia", 1.0f);
    const float warm = WarmFlag(physWarm);
    auto physicsStage = [&](ffglex::RenderTarget& target, float stage) {
        DrawPass(target, physProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            units.Bind(p, "fieldTex", 0, maskFieldPair[maskFieldIndex].Texture());
            units.Bind(p, "physTex", 1, physPair[physIndex].Texture());
            units.Bind(p, "physVTex", 2, physVelPair[physIndex].Texture());
            p.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
            p.Set("dt", frameDt);
            p.Set("warm", warm);
            p.Set("inertia", f.inertia);
            p.Set("stage", stage);
        });
    };
    physicsStage(physVelPair[1 - physIndex], 0.0f);
    physicsStage(physPair[1 - physIndex], 1.0f);
    physIndex ^= 1;
    CountDown(physWarm);

    if (f.bigOutput && f.inertia > 0.0f && inertiaTarget.Exists()) {
        const float aspYX = static_cast<float>(f.savedHeight()) / static_cast<float>(std::max(f.savedWidth(), 1));
        DrawPass(inertiaTarget, inertiaProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
            units.Bind(p, "physTex", 0, physPair[physIndex].Texture());
            p.Set("aspYX", aspYX);
        });
    }
}
