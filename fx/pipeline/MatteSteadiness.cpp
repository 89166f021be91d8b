#include "fx/pipeline/MatteSteadiness.h"

#include <algorithm>
#include <cmath>

namespace fx::pipeline {

bool MatteSteadiness::Ensure(int width, int height)
{
    if (mHistory.Exists() && mHistory.Width() == width && mHistory.Height() == height) return true;
    // A new pair starts transparent black (every target does).
    return mHistory.Create(width, height, GL_RGBA16F, "person matte history");
}

MatteSteadiness::Step MatteSteadiness::Begin(float frameDt)
{
    // The same damping per second at any frame rate.
    const double dt = std::isfinite(frameDt) ? std::clamp(static_cast<double>(frameDt), 0.0, 1.0) : 1.0 / 60.0;
    Step step;
    step.target = &mHistory.Write();
    step.previous = mHistory.Read().Texture();
    step.amin = static_cast<float>(1.0 - std::pow(kKeepAt60, 60.0 * dt));
    step.warm = mHistory.WarmFlag();
    return step;
}

GLuint MatteSteadiness::End()
{
    mHistory.Swap();
    mHistory.CountDown();
    return mHistory.Read().Texture();
}

} // namespace fx::pipeline
