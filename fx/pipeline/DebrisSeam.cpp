// Where the debris layer joins the frame. The layer is not part of this build: without
// its preparation the frame renders as it does with the layer switched off.
#include "fx/FXBase.h"

bool FXBase::PrepareDebris(int, int) { return false; }
ffglex::RenderTarget* FXBase::DebrisCaptureTarget() { return nullptr; }
void FXBase::RunDebrisFrame(FrameValues&) { }
