// Fragment body of the HUD effect: the person redrawn in one tint whose brightness
// follows its luminance, with outlined boxes and progress bars on a coarse grid, an
// upward scan line, interlace darkening and horizontal glitch bands. Written against the
// shader library; the program header declares the seven parameter uniforms.
#pragma once

namespace effects {

// -- ZURI HUD body --  In: i_uv, maxUV, resolution, time, Hue, Boxes, Scan, Glitch, Rate, Volume_3D, Mix.  Out: fragColor, premultiplied.
constexpr char kZuriHudFS[] = R"glsl(
// ZURI helpers
// Coordinates are normalised screen coordinates (0..1, origin bottom-left).
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }
// The tick of the boxes and glitch bands, counted modulo 65536 (three hours at the
// fastest Rate): the hashes it feeds keep their spread for ticks below a few hundred
// thousand, and a host clock runs on for days.
float tick(float r) { return mod(floor(time * r), 65536.0); }
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }
float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel magnitude of the luma, step r pixels.
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// Two rings of eight taps and the centre, radius r pixels.
vec3 blurR(vec2 uv, float r)
{
    vec3 sum = 2.0 * S(uv);
    float weight = 2.0;
    for (int i = 0; i < 8; ++i) {
        float angle = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(angle), sin(angle)) / resolution;
        sum += S(uv + d * r) + 1.5 * S(uv + 0.5 * d * r);
        weight += 2.5;
    }
    return sum / weight;
}

// The sideways shift of glitch band `band` at tick t: in a share Glitch x 0.25 of the
// bands, up to 0.04 of the width either way.
float glitchShift(float band, float t)
{
    return hash21(vec2(band, t)) < Glitch * 0.25 ? (hash21(vec2(band, t + 2.0)) - 0.5) * 0.08 : 0.0;
}

// How much of a pixel lies where both distances d (in cells of the 6 x 4 grid, positive
// inside) are positive: a ramp one pixel wide across each edge.
float cellCover(vec2 d, vec2 res)
{
    vec2 c = clamp(d * res / vec2(6.0, 4.0) + 0.5, 0.0, 1.0);
    return min(c.x, c.y);
}

// A point in cell gi of the 6 x 4 grid (cell units) moved to the nearest pixel boundary.
vec2 toPixelEdge(vec2 inCell, vec2 gi, vec2 res)
{
    vec2 cellPixels = res / vec2(6.0, 4.0);
    return floor((gi + inCell) * cellPixels + 0.5) / cellPixels - gi;
}

// Cellular distances: nearest and second nearest feature point.
vec2 vor(vec2 q)
{
    vec2 c0 = floor(q);
    float d1 = 9.0;
    float d2 = 9.0;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            vec2 id = c0 + vec2(float(ox), float(oy));
            float d = length(q - id - hash22(id));
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec2(d1, d2);
}

// Light relief, blend with the input picture (colour and alpha), premultiply, make safe.
vec4 finish(vec3 col, float alpha, vec2 uv)
{
    vec4 o = srcPM(uv);
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
    vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return safePM(vec4(c * aa, aa));
}
// end ZURI helpers

void main()
{
    SETUP
    float t = tick(Rate);

    // Glitch bands: 45 over the height, each shifted by up to 0.04 of the width. Within
    // half a pixel of a boundary the shift turns into the neighbour's, so a point that
    // the framework moves across a boundary by a rounding is shifted by as little more.
    // (Row centres of heights that are multiples of 45 sit exactly half a pixel from a
    // boundary: their rows keep their band's shift.)
    vec2 q = uv;
    float bandPos = uv.y * 45.0;
    float band = floor(bandPos);
    float inBand = bandPos - band;
    float bandPixel = 45.0 / resolution.y;
    float toLower = clamp(0.5 - inBand / bandPixel, 0.0, 0.5);
    float toUpper = clamp(0.5 - (1.0 - inBand) / bandPixel, 0.0, 0.5);
    q.x += glitchShift(band, t) * (1.0 - toLower - toUpper) + glitchShift(band - 1.0, t) * toLower +
        glitchShift(band + 1.0, t) * toUpper;

    // Tint: 2 % of the hue in the darks, 90 % in the lights, a white highlight on top.
    float Lq = LU(q);
    vec3 hc = hueRGB(Hue, 0.85);
    vec3 col = mix(hc * 0.02, hc * 0.9, Lq * Lq) + vec3(pow(Lq, 4.0) * 0.3);

    // Boxes on a 6 x 4 grid, new random numbers for every cell each tick.
    vec2 g = uv * vec2(6.0, 4.0);
    vec2 gi = floor(g);
    vec2 gf = fract(g);
    vec3 h = hash32(gi + t * 0.31);
    if (h.x < Boxes * 0.5) {
        // Box and bar corners on pixel boundaries, so that where nothing moves them they
        // cover whole pixels.
        vec2 lo = toPixelEdge(0.1 + 0.2 * h.yz, gi, resolution);
        vec2 hi = toPixelEdge(0.55 + 0.2 * h.yz, gi, resolution);
        vec2 d = min(gf - lo, hi - gf);
        // 8 / resolution.y cell units: two pixels thick on the top and bottom edges. The
        // edges cover pixels by area, so an edge that the framework moves by a rounding
        // moves the picture by as little, not by a whole pixel.
        float thick = 2.0 / resolution.y * 4.0;
        vec2 innerLo = toPixelEdge(lo + thick, gi, resolution);
        vec2 innerHi = toPixelEdge(hi - thick, gi, resolution);
        float ol = cellCover(d, resolution) - cellCover(min(gf - innerLo, innerHi - gf), resolution);
        col = mix(col, hc * 1.3, ol);
        // Progress bar just above the box.
        vec2 barLo = toPixelEdge(vec2(lo.x, hi.y + 0.03), gi, resolution);
        vec2 barHi = toPixelEdge(vec2(lo.x + 0.45 * h.y, hi.y + 0.08), gi, resolution);
        float bar = min(cellCover(gf - barLo, resolution), cellCover(barHi - gf, resolution));
        col = mix(col, hc, bar);
    }

    // Scan line sweeping upward once every 4 s.
    float sy = fract(time * 0.25);
    col += hc * (1.0 - smoothstep(0.0, 0.004, abs(uv.y - sy))) * Scan;

    // Interlace: every odd pixel row of the target.
    col *= 1.0 - Scan * 0.25 * step(0.5, fract(gl_FragCoord.y * 0.5));

    // Alpha from the shifted point, so glitch bands move the silhouette too.
    fragColor = finish(col, srcPM(q).a, uv);
}
)glsl";

} // namespace effects
