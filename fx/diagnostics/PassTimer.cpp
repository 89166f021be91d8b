/*
 * Cuts a frame into consecutive sections, each measured by a GPU elapsed-time query, and writes
 * average milliseconds to standard error. Starting a section closes the one before it; the end of
 * the frame closes the last, reads the results into running sums and empties those sums after each
 * printout. Query sets are kept per GL context, while the sums and the frame count are shared by
 * all contexts under one mutex.
 */
#include "fx/diagnostics/PassTimer.h"

#include "ffgl/ContextRelease.h"
#include "fx/diagnostics/DiagnosticsHooks.h"
#include "platform/Platform.h"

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

// The caller must hold mMutex. The pointer leads into the contexts vector, so a later push_back or
// erase can invalidate it.
PassTimerQueries* PassTimer::queriesOf(void* context, bool make)
{
    for (PassTimerQueries& q : mState.contexts)
        if (q.context == context) return &q;
    if (!make || !context) return nullptr;
    PassTimerQueries q;
    q.context = context;
    glGenQueries(kPassSectionCount, q.queries.data());
    mState.contexts.push_back(q);
    return &mState.contexts.back();
}

void PassTimer::SectionStart(int k)
{
    if (!mState.enabled || k < 0 || k >= kPassSectionCount) return;
    std::lock_guard<std::mutex> lock(mMutex);
    PassTimerQueries* q = queriesOf(platform::CurrentGLContext(), true);
    if (!q) return;
    // GL allows one active GL_TIME_ELAPSED query at a time, so the running one must end before the
    // next begins.
    if (q->open >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        q->open = -1;
    }
    glBeginQuery(GL_TIME_ELAPSED, q->queries[static_cast<size_t>(k)]);
    q->issued[static_cast<size_t>(k)] = true;
    q->open = k;
}

void PassTimer::SectionEnd()
{
    if (!mState.enabled) return;
    std::lock_guard<std::mutex> lock(mMutex);
    PassTimerQueries* q = queriesOf(platform::CurrentGLContext(), false);
    if (!q || q->open < 0) return;
    glEndQuery(GL_TIME_ELAPSED);
    q->open = -1;
}

void PassTimer::FrameEnd()
{
    if (!mState.enabled) return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (PassTimerQueries* q = queriesOf(platform::CurrentGLContext(), false)) {
        if (q->open >= 0) {
            glEndQuery(GL_TIME_ELAPSED);
            q->open = -1;
        }
        // Sections not begun this frame are skipped: their queries hold no new result, and they
        // add nothing to the sums.
        for (size_t k = 0; k < q->issued.size(); ++k) {
            if (!q->issued[k]) continue;
            GLuint64 ns = 0;
            glGetQueryObjectui64v(q->queries[k], GL_QUERY_RESULT, &ns); // waits for the GPU
            mState.sums[k] += static_cast<double>(ns) / 1e6;
            q->issued[k] = false;
        }
    }

    // Counted modulo a multiple of the printout interval: the cadence holds and the count
    // never overflows, however long the process runs.
    mState.frameCount = (mState.frameCount + 1) % (kPassPrintInterval * 10000000);
    // Calls from every context count together: two contexts ending 15 frames each reach one
    // printout.
    if (mState.frameCount % kPassPrintInterval != 0) return;
    const auto& s = mState.sums;
    // The divisor is fixed, so a section that took 3 ms in 10 of the 30 frames prints as 1.000.
    const double n = kPassPrintInterval;
    char line[512];
    const int length = std::snprintf(line, sizeof line, kPassTimesFormat, s[0] / n, s[1] / n, s[2] / n, s[3] / n,
                                     s[4] / n, s[5] / n, s[6] / n, s[7] / n, s[8] / n);
    // snprintf returns the untruncated length, so it is capped at the 511 characters the buffer
    // can hold.
    if (length > 0) Hooks().writeStderr(std::string(line, std::min(static_cast<size_t>(length), sizeof line - 1)));
    mState.sums.fill(0.0);
}

void PassTimer::ReleaseContext(void* context)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto& sets = mState.contexts;
    for (auto it = sets.begin(); it != sets.end();) {
        if (context && it->context != context) {
            ++it;
            continue;
        }
        for (uint32_t query : it->queries) ffglex::ReleaseInContext(it->context, ffglex::GlKind::Query, query);
        it = sets.erase(it);
    }
}

PassTimerState PassTimer::State() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mState;
}

// Creates nothing, and finds nothing without a current context, since queriesOf never stores a
// null one.
std::optional<PassTimerQueries> PassTimer::CurrentQueries() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    void* context = platform::CurrentGLContext();
    for (const PassTimerQueries& q : mState.contexts)
        if (q.context == context) return q;
    return std::nullopt;
}

} // namespace fx::diagnostics
