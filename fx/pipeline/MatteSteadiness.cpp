#include "fx/pipeline/MatteSteadiness.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PersonMatteFS.h"

#include <algorithm>
#include <cmath>

namespace fx::pipeline {

bool MatteSteadiness::Ensure()
{
    if (!mProgram.Compile(shaders::kPassVertexSource, shaders::kMatteSteadyFS, "person matte steadying")) return false;
    for (const char* name : {"curTex", "prevTex", "amin", "warm"}) mProgram.FindUniform(name);
    return true;
}

bool MatteSteadiness::Ensure(int width, int height)
{
    if (mHistory.Exists() && mHistory.Width() == width && mHistory.Height() == height) return true;
    // A new pair starts transparent black (every target does).
    return mHistory.Create(width, height, GL_RGBA16F, "person matte history");
}

GLuint MatteSteadiness::Run(GLuint current, float frameDt, const ffglex::FullScreenQuad& quad)
{
    // The same damping per second at any frame rate.
    const double dt = std::isfinite(frameDt) ? std::clamp(static_cast<double>(frameDt), 0.0, 1.0) : 1.0 / 60.0;
    const float amin = static_cast<float>(1.0 - std::pow(kKeepAt60, 60.0 * dt));
    DrawPass(mHistory.Write(), mProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "curTex", 0, current);
        units.Bind(p, "prevTex", 1, mHistory.Read().Texture());
        p.Set("amin", amin);
        p.Set("warm", mHistory.WarmFlag());
    });
    mHistory.Swap();
    mHistory.CountDown();
    return mHistory.Read().Texture();
}

void MatteSteadiness::Release()
{
    mProgram.FreeGLResources();
    mHistory.Release();
}

} // namespace fx::pipeline
