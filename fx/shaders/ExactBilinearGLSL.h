// The bilinear filter of the texture unit, written out: the four texels around a point
// fetched as they are and blended with weights computed in full float. A sampler blends
// with weights of limited sub-texel precision (8 bits on llvmpipe and on many GPUs for
// 8-bit textures, full float on softpipe), so a filtered tap of a picture differs from
// driver to driver by up to a part in 512 of the step between two texels. Where such a
// tap feeds a threshold or a history (the mask and motion fields, the debris spawn test),
// the passes read through this instead and give the same field on every driver.
#pragma once

namespace fx::shaders {

// -- Exact bilinear --  In: a sampler, a point in texture space (0..1 over the texture), the last texel to read.  Out: the filtered value, as GL_LINEAR with clamp to edge at that texel.
// The point is clamped in float before it becomes an index, so no point reads outside
// 0..last. Within a thousandth of a texel of a texel centre (in either direction) the
// point is taken to be on it: an interpolated coordinate hits a centre only to its
// rounding, and a weight of 1e-6 on the neighbour would still take a keyed picture's
// exact 0 or 1 away. There the weights are exactly 0 and 1 and the texel comes back
// exactly.
constexpr char kExactBilinearGLSL[] = R"glsl(
vec4 exactBilinear(sampler2D tex, vec2 p, ivec2 last)
{
    vec2 q = clamp(p * vec2(textureSize(tex, 0)) - 0.5, vec2(-1.0), vec2(last) + 1.0);
    vec2 centre = floor(q + 0.5);
    q = mix(q, centre, vec2(lessThan(abs(q - centre), vec2(1e-3))));
    vec2 corner = floor(q);
    vec2 w = q - corner;
    ivec2 i0 = clamp(ivec2(corner), ivec2(0), last);
    ivec2 i1 = clamp(ivec2(corner) + 1, ivec2(0), last);
    vec4 low = mix(texelFetch(tex, i0, 0), texelFetch(tex, ivec2(i1.x, i0.y), 0), w.x);
    vec4 high = mix(texelFetch(tex, ivec2(i0.x, i1.y), 0), texelFetch(tex, i1, 0), w.x);
    return mix(low, high, w.y);
}
vec4 exactBilinear(sampler2D tex, vec2 p) { return exactBilinear(tex, p, textureSize(tex, 0) - 1); }
// The last texel of the visible part (maxUV of the texture).
ivec2 lastVisibleTexel(sampler2D tex, vec2 maxUV) { return max(ivec2(maxUV * vec2(textureSize(tex, 0)) + 0.5) - 1, ivec2(0)); }
)glsl";

} // namespace fx::shaders
