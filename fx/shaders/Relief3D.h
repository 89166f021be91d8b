// The lit 3D relief of the shader library. The soft and wide mask channels serve as an
// inflated, body-shaped height field and the luma channel adds fine relief. vol3D is the
// light relief effects apply to their own colour; make3DPM is the studio look the main
// wrapper lays over a finished effect, with an edge tube (rimTube3) and a drop shadow.
// Lighting is measured against a flat surface, so a flat field leaves colours unchanged.
#pragma once

namespace fx::shaders {

// -- Light relief (library, between field and fieldGrad) --  In: maskField, fieldTexel.  Out: vol3D, vol3DPM.
constexpr char kVolume3DGLSL[] = R"glsl(
// [SECTION] Light relief
// 0 in the main-program variant for frames whose every relief amount is at most 0.001.
#define FX_LIGHT_RELIEF 1
// Straight colour col at uv lit as a relief of strength amt.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
#if FX_LIGHT_RELIEF
    if (amt <= 0.001) return col;
    vec2 e = 2.0 * fieldTexel;
    vec4 F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));

    vec2 gB = vec2((0.65 * Fx1.b + 0.35 * Fx1.g) - (0.65 * Fx0.b + 0.35 * Fx0.g),
                   (0.65 * Fy1.b + 0.35 * Fy1.g) - (0.65 * Fy0.b + 0.35 * Fy0.g));
    vec2 gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * smoothstep(0.15, 0.25, F.r);
    vec2 gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
    vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));

    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    // Darker towards the outline, 1 deep inside the body.
    float ao = mix(1.0, smoothstep(0.0, 0.6, F.b) * 0.45 + 0.55, step(0.02, 1.0 - F.b));

    vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
#else
    return col;
#endif
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}
)glsl";

// -- Studio look (library, after the physics accessors) --  In: maskField, fieldTexel, physField, inputTexture, resolution, time.  Out: rimTube3, make3DPM.
constexpr char kStudio3DGLSL[] = R"glsl(
// [SECTION] Studio relief
// A lit tube lying on the contour where the wide mask equals 0.5 + 0.2 inset.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    if (width <= 0.001) return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;

    vec2 pp = uv * vec2(ASPECT(), 1.0);
    float nz = (fbm2(7.0 * pp + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;

    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0) return vec4(0.0);

    vec2 e = 1.5 * fieldTexel;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));

    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + 0.6 * vec2(nz, nz), 1.0));
    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));

    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);

    vec3 tube = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(tube * al, al);
}

// The studio 3D look over the premultiplied effect colour fx: body relief lit by a key
// light that follows the body's motion, an edge tube and a drop shadow.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    vec2 e = 2.0 * fieldTexel;
    vec4 F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    vec2 gB = vec2((0.65 * Fx1.b + 0.35 * Fx1.g) - (0.65 * Fx0.b + 0.35 * Fx0.g),
                   (0.65 * Fy1.b + 0.35 * Fy1.g) - (0.65 * Fy0.b + 0.35 * Fy0.g));
    vec2 gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * smoothstep(0.15, 0.25, F.r);
    vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // Highlights slide as the body moves.
    vec2 bv = bodyVel(uv) * 1.6;
    vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    vec3 V = vec3(0.0, 0.0, 1.0);

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float nh = max(dot(N, Hk), 0.0);
    float coat = pow(nh, 110.0);
    float broad = pow(nh, 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao +
               vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad) +
               mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-1.7 * lit);
    float grey = dot(lit, vec3(0.299, 0.587, 0.114));
    lit = mix(vec3(grey), lit, 1.18);

    vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

    // Edge tube tinted by the effect's colour where the effect is drawn, else by the
    // picture's colour one step inside the body, grey where that is transparent. Both
    // blends are smooth in the alphas: a cut at one alpha turned a tube pixel from one
    // colour to the other on the last bit of a filtered tap, which drivers round apart.
    // The picture's colour fades to grey below an alpha of 0.1 without dividing by it.
    vec2 g = fieldGrad(uv, 2);
    vec2 inw = g * (0.015 / max(length(g), 1e-3));
    vec4 s4 = srcPM(uv + inw);
    vec3 inside = (s4.rgb + vec3(0.6) * max(0.1 - s4.a, 0.0)) / max(s4.a, 0.1);
    vec3 tint = mix(inside, c, smoothstep(0.05, 0.65, fx.a));
    vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, r);

    // A soft drop shadow and a tight contact shadow, cast down and to the right.
    float sh = smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b) * 0.55 +
               smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b) * 0.35;
    float s = clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a);
    return over(res, vec4(0.0, 0.0, 0.0, s));
}
)glsl";

} // namespace fx::shaders
