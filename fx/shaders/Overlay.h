// Overlay helpers that close the shader library: hudOver composes premultiplied overlays
// onto straight colour, and the brand kit draws text lines and a logo from textures a
// branded effect binds. The brand kit is compiled into every program and only used
// where FX_BRAND is 1.
#pragma once

namespace fx::shaders {

// -- Overlay onto straight colour --  In: nothing.  Out: hudOver.
constexpr char kHudOverGLSL[] = R"glsl(
// [SECTION] Overlays
// Composes the premultiplied hud over straight colour col with coverage alpha. Soft
// edges stay right over transparent areas.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}
)glsl";

// -- Brand kit --  In: brandTex, brandRow[16], brandLines, brandLogo, brandLogoInfo, brandLogoPos, resolution.  Out: text coverage, logo colour, brandScreen.
constexpr char kBrandKitGLSL[] = R"glsl(
// [SECTION] Brand kit
uniform sampler2D brandTex;    // one text line per row band, coverage in red
uniform vec4 brandRow[16];     // x used width (u), y top v, z bottom v, w width in line heights
uniform int brandLines;        // valid lines, at most 16
uniform sampler2D brandLogo;   // premultiplied, mipmapped
uniform vec4 brandLogoInfo;    // x loaded, y aspect w/h, z placement, w opacity
uniform vec4 brandLogoPos;     // xy offset in screen fractions, z size, w logo height in pixels

// Line indices are checked against the array size too, whatever brandLines says.
float brandW(int k) { return (k >= 0 && k < min(brandLines, 16)) ? brandRow[k].w : 0.0; }

// Coverage of line k at q in line heights (x 0..width, y 0 bottom..1 top).
float brandInk(int k, vec2 q)
{
    if (k < 0 || k >= min(brandLines, 16)) return 0.0;
    vec4 row = brandRow[k];
    if (q.y < 0.0 || q.y > 1.0 || q.x < 0.0 || q.x > row.w) return 0.0;
    return texture(brandTex, vec2(q.x / max(row.w, 1e-4) * row.x, mix(row.z, row.y, q.y))).r;
}

float brandText(int k, vec2 P, vec2 org, float h) { return brandInk(k, (P - org) / h); }
float brandL(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org, h); }
float brandR(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h); }
float brandC(int k, vec2 P, vec2 org, float h)
{
    return brandText(k, P, org - vec2(0.5 * brandW(k) * h, 0.0), h);
}
float brandLB(int k, vec2 P, vec2 org, float h, float b)
{
    float c = brandL(k, P, org, h);
    if (b > 0.0) c = max(c, brandL(k, P - vec2(b * 0.075 * h, 0.0), org, h));
    return c;
}
float brandRB(int k, vec2 P, vec2 org, float h, float b)
{
    float c = brandR(k, P, org, h);
    if (b > 0.0) c = max(c, brandR(k, P + vec2(b * 0.075 * h, 0.0), org, h));
    return c;
}

// Placement (brandLogoInfo.z + 0.5, truncated): 1 with text, 2 top left, 3 top right,
// 4 bottom left, 5 bottom right, 6 and above centre, 0 nothing by itself.
bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && int(clamp(brandLogoInfo.z, -1.0, 64.0) + 0.5) == 1; }
float brandLogoAsp() { return max(brandLogoInfo.y, 0.05); }

// The logo at q (0..1 inside its box, y up) at an explicit mip level: the logo is drawn
// inside per-pixel branches, where automatic derivatives are undefined on some drivers.
vec4 brandLogoPML(vec2 q, float lod)
{
    if (!brandHasLogo() || q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0) return vec4(0.0);
    return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}
vec4 brandLogoPM(vec2 q) { return brandLogoPML(q, 0.0); }
float brandLogoLod(float h)
{
    return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0)));
}
vec4 brandLogoAt(vec2 P, vec2 org, float h)
{
    return brandLogoPML((P - org) / vec2(h * brandLogoAsp(), h), brandLogoLod(h));
}
// Width the logo takes left of a text line.
float brandLogoGap(float h)
{
    return brandWithText() ? h * 1.25 * brandLogoPos.z * brandLogoAsp() + h * 0.35 : 0.0;
}
vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h)
{
    if (!brandWithText()) return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x - brandLogoGap(h), textOrg.y + (h - lh) * 0.5) + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}
vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW)
{
    if (!brandWithText()) return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x + textW + h * 0.35, textOrg.y + (h - lh) * 0.5) + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}

// The screen-anchored logo over the finished effect c.
vec4 brandScreen(vec4 c, vec2 uv)
{
    int pl = int(clamp(brandLogoInfo.z, -1.0, 64.0) + 0.5);
    if (!brandHasLogo() || pl < 2) return c;
    float A = ASPECT();
    float h = 0.16 * brandLogoPos.z;
    float w = h * brandLogoAsp();
    if (w > 0.92 * A) {
        h *= 0.92 * A / w;
        w = 0.92 * A;
    }
    float m = 0.045;
    vec2 org;
    if (pl == 2) org = vec2(m, 1.0 - m - h);
    else if (pl == 3) org = vec2(A - m - w, 1.0 - m - h);
    else if (pl == 4) org = vec2(m, m);
    else if (pl == 5) org = vec2(A - m - w, m);
    else org = vec2((A - w) * 0.5, (1.0 - h) * 0.5);
    org += brandLogoPos.xy * vec2(A, 1.0);
    vec4 l = brandLogoAt(toP(uv), org, h);
    return l + c * (1.0 - l.a);
}
)glsl";

} // namespace fx::shaders
