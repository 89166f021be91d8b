#include "fx/diagnostics/PassTimer.h"

#include "fx/diagnostics/DiagnosticsHooks.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fx::diagnostics {

PassTimer& PassTimer::Instance()
{
    static PassTimer timer(platform::GetEnv("FX_PASS_TIMES").has_value());
    return timer;
}

namespace {
// Fixes the switch at module load rather than at the first frame.
[[maybe_unused]] const PassTimer& sLoadTimeTimer = PassTimer::Instance();
} // namespace

void PassTimer::SectionStart(int k)
{
    if (!mState.enabled || k < 0 || k >= kPassSectionCount) return;
    if (!mState.queriesMade) {
        glGenQueries(kPassSectionCount, mState.queries.data());
        mState.queriesMade = true;
    }
    if (mState.open >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        mState.open = -1;
    }
    glBeginQuery(GL_TIME_ELAPSED, mState.queries[static_cast<size_t>(k)]);
    mState.issued[static_cast<size_t>(k)] = true;
    mState.open = k;
}

void PassTimer::FrameEnd()
{
    if (!mState.enabled) return;
    if (mState.open >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        mState.open = -1;
    }
    for (size_t k = 0; k < mState.issued.size(); ++k) {
        if (!mState.issued[k]) continue;
        GLuint64 ns = 0;
        glGetQueryObjectui64v(mState.queries[k], GL_QUERY_RESULT, &ns); // waits for the GPU
        mState.sums[k] += static_cast<double>(ns) / 1e6;
        mState.issued[k] = false;
    }

    mState.frameCount += 1;
    if (mState.frameCount % kPassPrintInterval != 0) return;
    const auto& s = mState.sums;
    const double n = kPassPrintInterval;
    char line[512];
    const int length = std::snprintf(line, sizeof line, kPassTimesFormat, s[0] / n, s[1] / n, s[2] / n, s[3] / n,
                                     s[4] / n, s[5] / n, s[6] / n, s[7] / n);
    if (length > 0) Hooks().writeStderr(std::string(line, std::min(static_cast<size_t>(length), sizeof line - 1)));
    mState.sums.fill(0.0);
}

} // namespace fx::diagnostics
