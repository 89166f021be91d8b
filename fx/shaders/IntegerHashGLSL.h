// An integer mixer for hashes that must give the same bits on every driver: integer
// arithmetic is exact in GLSL, where a hash through fract() of a large float product
// lands on either side of a whole number on one driver's rounding and not on another's.
// The debris draws and the HUD's noise lattice both take their bits from it.
#pragma once

namespace fx::shaders {

// -- Integer hash --  In: x.  Out: mixBits(x), every input bit spread over every output bit.
constexpr char kIntegerHashGLSL[] = R"glsl(
uint mixBits(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
)glsl";

} // namespace fx::shaders
