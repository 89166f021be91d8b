// Process-wide pass timer: when FX_PASS_TIMES is present at load, the frame is cut
// into nine sections timed with elapsed-time queries, and every 30 frames the
// average milliseconds per section go to standard error. Query objects belong to one
// context, so each context a frame runs in gets its own nine; they are deleted when
// the last instance made in that context goes.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace fx::diagnostics {

constexpr int kPassSectionCount = 9;
constexpr int kPassPrintInterval = 30; // frames per printout
// Section numbers in frame order; the printout names them the same way.
enum PassSection : int {
    kSectionStab,
    kSectionMatte, // the person matte and its segmentation network (Person (auto))
    kSectionFields,
    kSectionHist,
    kSectionPre,
    kSectionState,
    kSectionMain,
    kSectionBlit,
    kSectionDebris
};
constexpr char kPassTimesFormat[] =
    "passes ms: stab %.3f matte %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n";

// The nine queries of one context and the sections begun in its current frame.
struct PassTimerQueries {
    void* context = nullptr;
    std::array<uint32_t, kPassSectionCount> queries{};
    std::array<bool, kPassSectionCount> issued{};
    int32_t open = -1; // section whose query runs, -1 none
};

struct PassTimerState {
    bool enabled = false;
    std::vector<PassTimerQueries> contexts;       // one per context that timed a frame
    std::array<double, kPassSectionCount> sums{}; // ms since the last printout
    int32_t frameCount = 0;
};

class PassTimer {
public:
    // The process's timer, switched by FX_PASS_TIMES when the module was loaded.
    static PassTimer& Instance();

    explicit PassTimer(bool enabled) { mState.enabled = enabled; }

    // Ends the running section, if any, and starts timing section k (0 to 8).
    void SectionStart(int k);
    // Ends the running section, if any: what follows belongs to no section. A section with
    // no work in a frame is not begun, so it reports no time rather than some of its
    // neighbours' (llvmpipe's time of a query with no draws in it is not its own).
    void SectionEnd();
    // Ends the running section, waits for this frame's results and counts the frame;
    // every 30th frame prints the averages and starts the sums again.
    void FrameEnd();

    // Deletes the queries of `context` (in that context, now or when it is next
    // current); a null context stands for every context.
    void ReleaseContext(void* context);

    // A copy, taken under the lock.
    PassTimerState State() const;
    // The queries of the context current on this thread, if it has any.
    std::optional<PassTimerQueries> CurrentQueries() const;

private:
    PassTimerQueries* queriesOf(void* context, bool make);

    mutable std::mutex mMutex;
    PassTimerState mState;
};

} // namespace fx::diagnostics
