// The person matte stage's passes around the segmentation network: the picture resized
// into the network's input tensor, the share of it that is keyed, and the colour-guided
// upsampling of the network's low-resolution matte to the mask field with its temporal
// steadying in the same draw.
#pragma once

namespace fx::shaders {

// -- Network input (network input size) --  In: inputTexture, maxUV.  Out: rgb the picture over black, 0..1, bilinear; a its alpha (an RGBA32F target).
// The picture is stretched to the tensor (no aspect kept), each tensor texel one
// bilinear tap at its centre. Premultiplied colour is the picture composited over
// black, which is what a camera picture is where it is opaque.
constexpr char kNetworkInputFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
    vec4 c = texture(inputTexture, clamp(uv, 0.0, 1.0) * maxUV);
    fragColor = clamp(c, 0.0, 1.0);
}
)glsl";

// -- Keyed share (1 x 1) --  In: tensorTex (the network input).  Out: r the keyed weight 0..1, g the share of the picture with alpha below 0.5 inside the box of its opaque part.
// A 64 x 64 grid over the tensor. Only transparent cells inside the box around the
// opaque cells count: bars around an opaque picture (a picture fitted into a frame of
// another shape) are not a key. A picture with nothing opaque counts as keyed. The
// weight rises from 0 at half a percent of the picture keyed to 1 at two percent, so a
// stray transparent texel changes nothing and a key hovering near the limit blends
// instead of switching.
constexpr char kKeyedShareFS[] = R"glsl(#version 410 core
out vec4 fragColor;
uniform sampler2D tensorTex;

bool opaqueCell(ivec2 cell, ivec2 size)
{
    ivec2 t = min((cell * 2 + 1) * size / 128, size - 1);
    return texelFetch(tensorTex, t, 0).a >= 0.5;
}

void main()
{
    ivec2 size = textureSize(tensorTex, 0);
    ivec2 lo = ivec2(64);
    ivec2 hi = ivec2(-1);
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 64; ++i) {
            if (opaqueCell(ivec2(i, j), size)) {
                lo = min(lo, ivec2(i, j));
                hi = max(hi, ivec2(i, j));
            }
        }
    }
    if (hi.x < 0) {
        fragColor = vec4(1.0, 1.0, 0.0, 1.0);
        return;
    }
    float keyed = 0.0;
    for (int j = lo.y; j <= hi.y; ++j) {
        for (int i = lo.x; i <= hi.x; ++i) keyed += opaqueCell(ivec2(i, j), size) ? 0.0 : 1.0;
    }
    float share = keyed / 4096.0;
    fragColor = vec4(smoothstep(0.005, 0.02, share), share, 0.0, 1.0);
}
)glsl";

// -- Matte colour sums across (matte size, two outputs) --  In: matteTex (r the network's person value), guideTex (the network input: rgb).  Out 0: rgb the sum of matte x colour, a the sum of the matte; out 1: rgb the sum of the colour, a the taps (two RGBA32F targets).
// Over 7 matte texels across; the colour model sums the same up. The guide is read at
// the matte texels' centres, so it may have another size.
constexpr char kMatteColourSumsFS[] = R"glsl(#version 410 core
layout(location = 0) out vec4 personOut;
layout(location = 1) out vec4 allOut;
uniform sampler2D matteTex;
uniform sampler2D guideTex;

void main()
{
    ivec2 size = textureSize(matteTex, 0);
    ivec2 k = ivec2(gl_FragCoord.xy);
    vec4 person = vec4(0.0);
    vec3 all = vec3(0.0);
    for (int dx = -3; dx <= 3; ++dx) {
        ivec2 t = ivec2(clamp(k.x + dx, 0, size.x - 1), k.y);
        float p = clamp(texelFetch(matteTex, t, 0).r, 0.0, 1.0);
        vec3 I = clamp(texture(guideTex, (vec2(t) + 0.5) / vec2(size)).rgb, 0.0, 1.0);
        person += vec4(p * I, p);
        all += I;
    }
    personOut = person;
    allOut = vec4(all, 7.0);
}
)glsl";

// -- Matte colour model (matte size, two outputs) --  In: personSums, allSums (the sums across).  Out 0: rgb the mean colour of the person near the texel, a the mean matte there; out 1: rgb the mean colour of the rest (two RGBA32F targets).
// The sums across added up over 7 texels: a window of 7 x 7 matte texels in which each
// colour is weighted by the matte (person) and by one minus it (the rest).
constexpr char kMatteColourModelFS[] = R"glsl(#version 410 core
layout(location = 0) out vec4 personOut;
layout(location = 1) out vec4 restOut;
uniform sampler2D personSums;
uniform sampler2D allSums;

void main()
{
    ivec2 size = textureSize(personSums, 0);
    ivec2 k = ivec2(gl_FragCoord.xy);
    vec4 person = vec4(0.0);
    vec4 all = vec4(0.0);
    for (int dy = -3; dy <= 3; ++dy) {
        ivec2 t = ivec2(k.x, clamp(k.y + dy, 0, size.y - 1));
        person += texelFetch(personSums, t, 0);
        all += texelFetch(allSums, t, 0);
    }
    float weight = person.a;
    float rest = all.a - weight;
    personOut = vec4(weight > 1e-3 ? person.rgb / weight : vec3(0.0), weight / all.a);
    restOut = vec4(rest > 1e-3 ? (all.rgb - person.rgb) / rest : vec3(0.0), 1.0);
}
)glsl";

// -- Matte upsampling and steadying (field size) --  In: matteTex, personTex, restTex (the colour model), inputTexture, maxUV, fieldTexel; prevTex (the newest steadied matte, the target's size), amin, warm.  Out: r the matte, gba the colour under the field texel (an RGBA16F target, the next history).
// Upsampling: the colour is the mean of the mask pass's four taps under the texel, over
// black like the network's input. Where the matte is uncertain (its local mean between
// 0 and 1) and the person's and the rest's colours differ, the texel's colour placed
// between the two decides; elsewhere, and where the colours are alike, the network's
// matte stretched.
// Steadying, in the same draw: where the colour under a texel stays the same, the matte
// moves by amin per frame, so the network's flicker on a still picture is damped; where
// the colour changes (the person moves) or the matte changes wholesale, it is taken at
// once. With warm = 0 (the history warming up) the upsampled matte as it is.
constexpr char kMatteUpsampleSteadyFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D matteTex;
uniform sampler2D personTex;
uniform sampler2D restTex;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec3 I = vec3(0.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(-o.x, -o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(o.x, -o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(-o.x, o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I += clamp(texture(inputTexture, clamp(uv + vec2(o.x, o.y), 0.0, 1.0) * maxUV).rgb, 0.0, 1.0);
    I *= 0.25;
    float p = clamp(texture(matteTex, uv).r, 0.0, 1.0);
    vec4 person = texture(personTex, uv);
    vec3 rest = texture(restTex, uv).rgb;
    vec3 d = person.rgb - rest;
    float d2 = dot(d, d);
    float byColour = clamp(dot(I - rest, d) / max(d2, 1e-6), 0.0, 1.0);
    float uncertain = smoothstep(0.05, 0.3, 4.0 * person.a * (1.0 - person.a));
    float distinct = smoothstep(0.1, 0.3, sqrt(d2));
    float q = mix(p, byColour, uncertain * distinct);
    vec4 c = vec4(isnan(q) ? 0.0 : clamp(q, 0.0, 1.0), I);

    // Texel for texel (the history has the target's size): a filtered tap a little off
    // the centre would blur the history a little more every frame.
    vec4 h = texelFetch(prevTex, ivec2(gl_FragCoord.xy), 0);
    vec3 change3 = abs(c.gba - h.gba);
    float change = max(change3.r, max(change3.g, change3.b));
    float k = clamp(amin + smoothstep(0.03, 0.1, change) + smoothstep(0.5, 0.9, abs(c.r - h.r)), 0.0, 1.0);
    fragColor = warm > 0.5 ? vec4(mix(h.r, c.r, k), c.gba) : c;
}
)glsl";

} // namespace fx::shaders
