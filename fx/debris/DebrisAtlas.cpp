/*
 * Draws the next set's atlas from this frame's capture, the current atlas and the piece state.
 */
#include "fx/debris/DebrisAtlas.h"

#include "fx/pipeline/PassDraw.h"

namespace fx::debris {

void DebrisAtlas::Run(const DebrisFrame& frame, DebrisTargets& targets, const ffglex::FullScreenQuad& quad)
{
    const DebrisSet& current = targets.Read();
    DebrisSet& next = targets.Write();
    fx::pipeline::DrawPass(next.atlas, mProgram, quad, [&](ffglex::FFGLShader& p, fx::pipeline::TextureUnits& units) {
        units.Bind(p, "fxTex", 0, frame.capture);
        units.Bind(p, "prevAtlas", 1, current.atlas.Texture());
        // Piece state comes from the set being written, so the state pass must already have run
        // for this frame's births to show.
        units.Bind(p, "s0Tex", 2, next.state[kS0].Texture());
        units.Bind(p, "s2Tex", 3, next.state[kS2].Texture());
        p.Set("aspect", frame.aspect);
    });
}

} // namespace fx::debris
