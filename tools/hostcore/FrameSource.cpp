/*
 * Picks the frame source for an input and works out two values that go with it: the output size
 * and the time base for a frame rate.
 */
#include "FrameSource.h"

#include "BuiltInClipSource.h"
#include "MediaSource.h"
#include "ToolError.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace render {

Rational TimeBaseForRate(double fps)
{
    // The NTSC rates are whole rates slowed by 1000/1001: 30000/1001 is 29.97002997...
    const long whole = std::lround(fps * 1.001);
    // The second test leaves whole rates to the code below: 1000 also equals 1001 * 1000 / 1001,
    // but should stay 1/1000.
    if (std::abs(fps - whole * 1000.0 / 1001.0) < 1e-6 && std::abs(fps - std::round(fps)) > 1e-6)
        return {1001, static_cast<int>(whole * 1000)};
    // Other rates in thousandths: 30, 25, 12.5.
    const long rate = std::lround(fps * 1000.0);
    // For 12.5 the rate is 12500 and the divisor 500, which gives 2/25.
    const long divisor = std::gcd(rate, 1000L);
    return {static_cast<int>(1000L / divisor), static_cast<int>(rate / divisor)};
}

Size ChooseOutputSize(Size requested, bool even, const FrameSource& source)
{
    // A requested size is returned as given, even when it is odd and `even` is set.
    if (requested.width > 0) return requested;
    const Size native = source.NativeSize();
    if (native.width <= 0 || native.height <= 0) throw Failure("input " + source.Name() + " has no picture size");
    // Huge pictures shrink to fit 8192 x 8192; tiny ones are drawn in a 16 x 16 frame.
    const double shrink = std::min({1.0, 8192.0 / native.width, 8192.0 / native.height});
    // One factor serves both sides: 16384 x 4096 becomes 8192 x 2048. The minimum is applied to
    // each side separately.
    Size size{std::max(16, static_cast<int>(native.width * shrink)),
              std::max(16, static_cast<int>(native.height * shrink))};
    if (even) size = {size.width & ~1, size.height & ~1};
    return size;
}

std::unique_ptr<FrameSource> OpenSource(const std::string& input, double fps, double startSeconds, int startNumber,
                                        bool keepSound)
{
    if (input.empty()) return std::make_unique<BuiltInClipSource>(fps, startSeconds);
    return std::make_unique<MediaSource>(input, fps, startSeconds, startNumber, nullptr, keepSound);
}

} // namespace render
