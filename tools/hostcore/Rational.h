// An exact fraction: time bases and frame rates as FFmpeg counts them.
#pragma once

namespace render {

// Time stamps count in units of num/den seconds.
struct Rational {
    int num = 1;
    int den = 30;
};

} // namespace render
