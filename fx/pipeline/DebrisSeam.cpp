// Where the debris layer joins the frame: the main pass asks for its resources at the
// render size and draws into its capture target; at the end of the frame the layer gets
// this frame's analysis fields and parameters and draws the final picture into the
// host's framebuffer.
#include "fx/FXBase.h"

#include <algorithm>

bool FXBase::ensureDebrisResources(int width, int height, int materialRow)
{
    return debris.Ensure(width, height, materialRow);
}

ffglex::RenderTarget* FXBase::DebrisCaptureTarget() { return debris.CaptureTarget(); }

void FXBase::RunDebrisFrame(FrameValues& f)
{
    fx::debris::DebrisFrame d;
    d.maskField = f.fields.mask;
    d.physField = f.fields.physics;
    d.motionField = f.fields.motion;
    d.frameDt = f.frameDt;
    d.materialRow = fx::debris::MaterialRowFor(f.params.material, autoMaterial);
    d.controls.amount = f.params.debris;
    d.controls.collide = f.params.collide;
    d.controls.ground = f.params.ground;
    d.controls.inertia = f.params.inertia;
    std::copy(std::begin(f.savedViewport), std::end(f.savedViewport), d.hostViewport);
    debris.Run(d, quad);
}
