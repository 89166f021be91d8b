// The "debris" stage: the frame's seam to the debris layer. The main pass asks for its
// resources at the render size and draws into its capture target; at the end of the
// frame the layer gets this frame's analysis fields and parameters and draws the final
// picture into the host's framebuffer.
#include "fx/pipeline/FrameValues.h"

#include <algorithm>

bool FXBase::ensureDebrisResources(int width, int height)
{
    return debrisLayer.Ensure(width, height, fx::debris::MaterialRowFor(ParamValueOr("Material", 0.0f), autoMaterial));
}

void FXBase::RunDebrisFrame(FrameValues& f)
{
    fx::debris::DebrisFrame d;
    d.maskField = maskFieldPair[maskFieldIndex].Texture();
    d.physField = physPair[physIndex].Texture();
    d.motionField = motionAnalysis ? motionPair[motionIndex].Texture() : 0;
    d.frameDt = frameDt;
    d.materialRow = fx::debris::MaterialRowFor(ParamValueOr("Material", 0.0f), autoMaterial);
    d.controls.amount = ParamValueOr("Debris", 0.0f);
    d.controls.collide = ParamValueOr("Collide", 1.0f);
    d.controls.ground = ParamValueOr("Ground", 1.0f);
    d.controls.inertia = f.inertia;
    std::copy(std::begin(f.savedViewport), std::end(f.savedViewport), d.hostViewport);
    debrisLayer.Run(d, quad);
}
