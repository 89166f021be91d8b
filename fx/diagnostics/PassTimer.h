// Process-wide pass timer: when FX_PASS_TIMES is present at load, the frame is cut
// into eight sections timed with elapsed-time queries, and every 30 frames the
// average milliseconds per section go to standard error.
#pragma once

#include <array>
#include <cstdint>

namespace fx::diagnostics {

constexpr int kPassSectionCount = 8;
constexpr int kPassPrintInterval = 30; // frames per printout
// Section numbers in frame order; the printout names them the same way.
enum PassSection : int {
    kSectionStab,
    kSectionFields,
    kSectionHist,
    kSectionPre,
    kSectionState,
    kSectionMain,
    kSectionBlit,
    kSectionDebris
};
constexpr char kPassTimesFormat[] =
    "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n";

struct PassTimerState {
    bool enabled = false;
    bool queriesMade = false;
    std::array<uint32_t, kPassSectionCount> queries{};
    std::array<bool, kPassSectionCount> issued{};
    int32_t open = -1;                            // section whose query runs, -1 none
    std::array<double, kPassSectionCount> sums{}; // ms since the last printout
    int32_t frameCount = 0;
};

class PassTimer {
public:
    // The process's timer, switched by FX_PASS_TIMES when the module was loaded.
    static PassTimer& Instance();

    explicit PassTimer(bool enabled) { mState.enabled = enabled; }

    // Ends the running section, if any, and starts timing section k (0 to 7).
    void SectionStart(int k);
    // Ends the running section, waits for this frame's results and counts the frame;
    // every 30th frame prints the averages and starts the sums again.
    void FrameEnd();

    const PassTimerState& State() const { return mState; }

private:
    PassTimerState mState;
};

} // namespace fx::diagnostics
