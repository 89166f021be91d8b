// The common part of the shader library that effect programs are written against:
// framework uniforms and their accessors, coordinate spaces, hashes and noise, input
// and mask access, colour and premultiplied-alpha rules, and the physics accessors.
// Plain GLSL 4.10 without a version line; the program header supplies resolution,
// time, inputTexture and the parameter uniforms Scope, Mask_Source, Luma_Key, Inertia.
// Calls of smoothstep, normalize, sqrt, pow, atan, log2 and log are written with the
// built-in names; the assembly routes them to the safe math block.
#pragma once

namespace fx::shaders {

// -- Library head --  In: resolution, time, inputTexture, Scope, Mask_Source, Luma_Key; declares the framework uniforms.  Out: accessors, spaces, hashes, noise, luma, srcPM, srcRGB, maskAt, field.
constexpr char kLibraryHeadGLSL[] = R"glsl(// VexaFX common
// Colours between functions are premultiplied RGBA unless a name says straight.
// uv / p: normalised space (0..1 over the visible image, y up); P: P space (height 1).

// [SECTION] Framework uniforms and their accessors
uniform vec2 maxUV;          // visible part of the input texture
uniform sampler2D maskField; // r mask, g soft mask, b wide mask, a luma x coverage
uniform vec2 fieldTexel;     // one mask-field step in normalised units: a texel across, as far up
uniform float beatClock;     // host bars elapsed, fractional
uniform float fxPersonMatte; // 1 when maskField's mask is the person matte found in the picture

uniform sampler2D motionField; // r trail, g raw motion, b luma, a 1
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }

uniform sampler2D physField; // rg body velocity, ba spring displacement
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

uniform sampler2D echoTex0; // past frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;       // seconds since each capture
uniform int echoCount;
vec4 echoAt(int i, vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, q);
    if (i == 1) return texture(echoTex1, q);
    if (i == 2) return texture(echoTex2, q);
    return texture(echoTex3, q);
}

uniform sampler2D stateTex; // effect memory of the previous frame
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }
// The texel under p without filtering, so per-cell data reads back exactly.
vec4 stateCell(vec2 p)
{
    ivec2 size = textureSize(stateTex, 0);
    ivec2 ij = clamp(ivec2(clamp(p, 0.0, 1.0) * vec2(size)), ivec2(0), max(size - 1, ivec2(0)));
    return texelFetch(stateTex, ij, 0);
}

uniform sampler2D preTex; // the effect's pre pass, drawn smaller
uniform vec2 preTexel;
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }
vec4 preCell(vec2 p)
{
    ivec2 size = textureSize(preTex, 0);
    ivec2 ij = clamp(ivec2(clamp(p, 0.0, 1.0) * vec2(size)), ivec2(0), max(size - 1, ivec2(0)));
    return texelFetch(preTex, ij, 0);
}

// [SECTION] Constants and coordinate spaces
#define PI 3.14159265359
#define TAU 6.28318530718

float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// [SECTION] Hashes and noise (results 0..1 unless stated)
float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}
float hash21(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
vec2 hash22(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}
vec3 hash32(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// The value of the noise lattice at whole-numbered point i, 0..1 in steps of 2^-24:
// an integer hash, the same on every driver. (A hash through fract() of a large
// product, like hash21, lands on either side of a whole number on one driver's
// rounding and not on another's, and the noise then jumps by up to one octave there.)
uint mixBits(uint x); // IntegerHashGLSL.h, joined after "end common"
float latticeHash(vec2 i)
{
    uvec2 u = uvec2(ivec2(i));
    return float(mixBits(u.x + mixBits(u.y)) >> 8) * (1.0 / 16777216.0);
}

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = latticeHash(i);
    float b = latticeHash(i + vec2(1.0, 0.0));
    float c = latticeHash(i + vec2(0.0, 1.0));
    float d = latticeHash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// 3D simplex noise, permutation-polynomial form (no lookup tables), about -1..1.
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289(((x * 34.0) + 1.0) * x); }
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }
float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);

    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    i = _m289(i);
    vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y + vec4(0.0, i1.y, i2.y, 1.0)) +
                   i.x + vec4(0.0, i1.x, i2.x, 1.0));

    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;

    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);

    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);

    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));

    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 p0 = vec3(a0.xy, h.x);
    vec3 p1 = vec3(a0.zw, h.y);
    vec3 p2 = vec3(a1.xy, h.z);
    vec3 p3 = vec3(a1.zw, h.w);

    vec4 norm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

// Five octaves of value noise, 0..1.
float fbm2(vec2 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 5; ++k) {
        s += a * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

// Four octaves of simplex noise, about 0..1 around 0.5.
float fbm3(vec3 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int k = 0; k < 4; ++k) {
        s += a * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// [SECTION] Colour, input and mask access
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// The visible part of the input, blended with exact weights (exactBilinear, defined
// further on in the library): a sampler's weights have a driver's own sub-texel
// precision (a part in 512 of the step between two texels on llvmpipe, none on
// softpipe), which the HUD's tint, the relief's lighting and every un-premultiplied
// colour near an edge made into differences of several levels between drivers. At a
// texel centre the weights are exactly 0 and 1, so a keyed picture drawn pixel for
// texel keeps its exact zeros. Clamped to the last visible texel, so the padding of a
// host texture beyond maxUV is never read.
vec4 exactBilinear(sampler2D tex, vec2 p, ivec2 last);
ivec2 lastVisibleTexel(sampler2D tex, vec2 maxUV);
vec4 srcPM(vec2 p) { return exactBilinear(inputTexture, clamp(p, 0.0, 1.0) * maxUV, lastVisibleTexel(inputTexture, maxUV)); }
// Straight input colour; black where the alpha is too small to divide by.
vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// The person mask at full resolution: 1 for Scope "Full Frame", else by Mask_Source
// (0 alpha, 1 luma key, 2 Person (auto)). The person matte exists at the mask field's
// resolution only: Person (auto) reads the field's mask, and without a matte (no
// network in this context) it is the alpha, as the mask field is then.
float maskAt(vec2 p)
{
    vec4 c = srcPM(p);
    if (Scope < 0.5) return 1.0;
    int m = int(clamp(Mask_Source, -1.0, 8.0) + 0.5);
    if (m == 1) {
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s)) * step(1e-4, c.a);
    }
    if (m == 2 && fxPersonMatte > 0.5) return texture(maskField, clamp(p, 0.0, 1.0)).r;
    return c.a;
}

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }
)glsl";

// -- Library tail --  In: maskField, fieldTexel, physField, Inertia.  Out: fieldGrad, grad4, hex, outPM, safePM, over, "end common", bodyVelP, inertiaP.
constexpr char kLibraryTailGLSL[] = R"glsl(
// Gradient of one field channel (0 r, 1 g, 2 b, 3 a) in normalised units; it points
// into the person. Central differences over +-1.5 texels.
vec2 fieldGrad(vec2 p, int ch)
{
    vec4 sel = vec4(equal(ivec4(ch), ivec4(0, 1, 2, 3)));
    vec2 e = 1.5 * fieldTexel;
    float dx = dot(field(p + vec2(e.x, 0.0)) - field(p - vec2(e.x, 0.0)), sel);
    float dy = dot(field(p + vec2(0.0, e.y)) - field(p - vec2(0.0, e.y)), sel);
    return vec2(dx / (2.0 * e.x), dy / (2.0 * e.y));
}

// Four-stop gradient over t in 0..1.
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

// 0xRRGGBB as a colour.
vec3 hex(int h)
{
    return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

// [SECTION] Premultiplied rules
vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}
// The last guard of every effect: no NaN or infinity, components 0..1, rgb <= a.
vec4 safePM(vec4 c)
{
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }
// end common

// [SECTION] Physics accessors
// Body velocity in P units per second with a gain of 1.6.
vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}
// Spring lag and overshoot in P units, scaled by the Inertia parameter.
vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}
)glsl";

} // namespace fx::shaders
