// The effect clock's monotonic source replaced, for as long as this object lives, by a
// reading the test sets: an instance can run days ahead, or its source step back, with
// no test waiting. Only for plugins linked into the test program.
#pragma once

#include "ffgl/qs/EffectClock.h"

#include <cstdint>

namespace testsupport {

constexpr int64_t kSecondNs = 1000000000;

class TestClock {
public:
    explicit TestClock(int64_t nowNs = 0)
    {
        sNowNs = nowNs;
        ffglqs::SetMonotonicSource(&Now);
    }
    ~TestClock() { ffglqs::SetMonotonicSource(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void Set(int64_t nowNs) { sNowNs = nowNs; }
    int64_t Get() const { return sNowNs; }

private:
    static int64_t Now() { return sNowNs; }
    static inline int64_t sNowNs = 0;
};

} // namespace testsupport
