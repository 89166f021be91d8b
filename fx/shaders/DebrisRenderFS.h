// Debris render: the frame's final picture, in three programs. The backdrop carries the
// effect picture from the render size to the host's viewport; the render program then
// redraws the tiles some piece can reach, with the pieces as small lit objects in two
// depth layers (in front of the body when flying at the camera, else behind it), with
// glow, motion blur, an end-of-life blur and soft floor shadows. The tile vertex stage
// gives empty tiles no area, so only reachable pixels run the render program.
//
// The render program is built once per shape (FX_DEBRIS_SHAPE, the variant for the
// material's mShape) with only that shape's code: software rasterisers such as llvmpipe
// run every branch of a shader under a mask, so the code of eight unused shapes would
// cost as much as the one in use.
#pragma once

namespace fx::shaders {

// -- Debris backdrop (host viewport) --  In: fxTex.  Out: the effect picture as valid premultiplied colour, as the render pass gives it far from all pieces.
constexpr char kDebrisBackdropFS[] = R"glsl(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;

void main()
{
    vec4 f = texture(fxTex, uv);
    float a = clamp(f.a, 0.0, 1.0);
    fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(a)), a);
}
)glsl";

// -- Debris tiles (vertex stage, 6 vertices a tile) --  In: vVertexNumber (ffgl/NumberedVertices.h), reachTex, shadeTex.  Out: uv over the host viewport, showSets and shadeSets (the tile's pieces); empty tiles collapse to a point.
constexpr char kDebrisTileVS[] = R"glsl(#version 410 core
layout(location = 2) in float vVertexNumber;
out vec2 uv;
flat out vec4 showSets;
flat out vec4 shadeSets;
uniform sampler2D reachTex;
uniform sampler2D shadeTex;

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 1.0));

void main()
{
    ivec2 count = textureSize(reachTex, 0);
    int vertex = int(vVertexNumber);
    int tileIndex = vertex / 6;
    ivec2 tile = ivec2(tileIndex % count.x, tileIndex / count.x);
    showSets = texelFetch(reachTex, tile, 0);
    shadeSets = texelFetch(shadeTex, tile, 0);
    bool empty = all(equal(showSets, vec4(0.0))) && all(equal(shadeSets, vec4(0.0)));
    uv = (vec2(tile) + (empty ? vec2(0.0) : kCorners[vertex % 6])) / vec2(count);
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

// -- Debris render (reachable tiles of the host viewport) --  In: uv, showSets, shadeSets, fxTex, atlasTex, lookTex, maskTex (the mask field, r), aspect, mAdditive, mQuant.  Out: the final premultiplied picture.
// Joined behind the version line, the FX_DEBRIS_SHAPE define and kDebrisLookGLSL.
constexpr char kDebrisRenderFS[] = R"glsl(
in vec2 uv;
flat in vec4 showSets;
flat in vec4 shadeSets;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D maskTex;
uniform float aspect;
uniform float mAdditive;
uniform float mQuant;

const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202); // key light

vec3 unpm(vec4 c, vec3 d) { return c.a > 0.001 ? c.rgb / c.a : d; }
// cos and sin of the angle of v (of length len), 0 at the origin on every driver.
vec2 direction(vec2 v, float len) { return abs(v.x) + abs(v.y) < 1e-20 ? vec2(1.0, 0.0) : v / len; }
// Adds the angles of two unit vectors (cos, sin).
vec2 turnBy(vec2 a, vec2 b) { return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
// Piece i's atlas cell at cell-local t (0..1).
vec4 cell(int i, vec2 t) { return texture(atlasTex, (vec2(float(i % 12), float(i / 12)) + t) / vec2(12.0, 8.0)); }
float maxOf(vec3 v) { return max(v.r, max(v.g, v.b)); }

// The lowest piece of a 96-bit set (four 24-bit words), taken out of it; -1 when the set
// is empty. `word` starts at 0 and only moves on, so a set is walked in one loop: on
// llvmpipe a loop costs at least one pass through its body, and a block of pixels as
// many as its busiest pixel needs.
int takeNext(inout uvec4 pending, inout int word)
{
    while (word < 4 && pending[word] == 0u) ++word;
    if (word >= 4) return -1;
    int i = word * 24 + findLSB(pending[word]);
    pending[word] &= pending[word] - 1u;
    return i;
}

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    float floorShadow = 0.0;
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);

    // Light bounced from the effect around the pixel and up from the floor.
    vec2 ex = vec2(0.05 / aspect, 0.0);
    vec2 ey = vec2(0.0, 0.05);
    vec4 envS = texture(fxTex, uv + ex) + texture(fxTex, uv - ex) + texture(fxTex, uv + ey) + texture(fxTex, uv - ey);
    vec3 env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
    vec3 floorLight = unpm(texture(fxTex, vec2(uv.x, 0.04)), env);

    // Soft contact shadows on the floor; a pixel takes the strongest single one.
    uvec4 pending = uvec4(shadeSets);
    int word = 0;
    for (int i = takeNext(pending, word); i >= 0; i = takeNext(pending, word)) {
        vec4 shadow = look(kLookShadow, i);
        vec2 sp = vec2(P.x - shadow.z, (P.y - 0.03) * 5.0);
        if (uv.y < kShadowStrip) floorShadow = max(floorShadow, exp(-dot(sp, sp) / shadow.x) * shadow.y);
    }

    // The pieces that can show here, in order: later pieces lie over earlier ones.
    pending = uvec4(showSets);
    word = 0;
    for (int i = takeNext(pending, word); i >= 0; i = takeNext(pending, word)) {
        vec4 reach = look(kLookReach, i);
        vec4 size = look(kLookSize, i);
        vec4 shadow = look(kLookShadow, i);
        vec2 cp = shadow.zw;
        vec2 dp0 = P - cp;
        float life = size.z;
        // Out of reach (ext), or where the piece cannot show.
        if (dot(dp0, dp0) > size.w * size.w || distanceToSegment(P, reach.xy, reach.zw) > size.x) continue;

        vec4 motion = look(kLookMotion, i);
        vec4 turn = look(kLookTurn, i);
        vec4 light = look(kLookLight, i);
        vec4 fade = look(kLookFade, i);
        vec4 shape = look(kLookShape, i);
        float sz = size.y;
        float endB = fade.x;
        vec2 e = motion.zw;
        vec2 dp = dp0 - vec2(motion.x, 0.0);
        dp -= e * dot(dp, e) * motion.y;
        if (mQuant > 0.5) { // blocky: the centre snaps to a grid as fine as the piece
            float q = max(sz, 0.004);
            dp = P - (floor(cp / q) + 0.5) * q;
        }
        float ca = turn.x;
        float sa = turn.y;
        float fore = turn.z;
        vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
        vec2 lf = vec2(l.x / fore, l.y);
        vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
        float m = 0.0;
        float emissive = 0.0;
        float thick = 0.0; // how much of the side face shows
        vec4 c = vec4(0.0);

#if FX_DEBRIS_SHAPE == 0
        { // irregular chip: rr = 0.72 + 0.14 sin(3 th + ph) + 0.08 sin(5 th + 1.7 ph), th the angle of lf
            float rad = length(lf);
            vec2 u1 = direction(lf, rad);
            vec2 u2 = vec2(u1.x * u1.x - u1.y * u1.y, 2.0 * u1.x * u1.y); // cos, sin of 2 th
            vec2 u3 = turnBy(u1, u2);
            vec2 u5 = turnBy(u3, u2);
            float rr = 0.72 + 0.14 * (u3.y * shape.x + u3.x * shape.y) + 0.08 * (u5.y * shape.z + u5.x * shape.w);
            m = 1.0 - smoothstep(rr - 0.06, rr, rad);
            thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, rad) * 0.35;
            c = cell(i, tuv);
        }
#elif FX_DEBRIS_SHAPE == 1
        { // faceted polygon of 3 to 5 sides: rp = cos(pi / nn) / cos(mod(th + ph, 2 pi / nn) - pi / nn)
            // The denominator is the cosine to the nearest edge normal, the largest over all.
            float nn = shape.x;
            float rad = length(lf);
            vec2 u = direction(lf, rad);
            vec2 normal = shape.zw;
            vec2 step = nn < 3.5 ? vec2(-0.5, 0.8660254) : (nn < 4.5 ? vec2(0.0, 1.0) : vec2(0.30901699, 0.95105652));
            float nearest = dot(u, normal);
            for (int k = 1; k < 5; ++k) {
                normal = turnBy(normal, step);
                if (float(k) < nn) nearest = max(nearest, dot(u, normal));
            }
            float rp = shape.y / nearest;
            m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, rad);
            thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, rad);
            c = cell(i, tuv);
            c.rgb += 0.3 * thick * c.a; // the polished cut edge catches light
        }
#elif FX_DEBRIS_SHAPE == 2
        { // leaf with a midrib
            float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
            m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
            thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
            c = cell(i, tuv);
            c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
            c.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * c.a;
        }
#elif FX_DEBRIS_SHAPE == 3
        { // clear drop, a real little sphere
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            q.x /= shape.x;
            m = 1.0 - smoothstep(0.85, 1.0, length(q));
            vec3 body = unpm(cell(i, vec2(0.5)), vec3(0.6));
            vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
            float fr = (1.0 - nd.z) * (1.0 - nd.z) * (1.0 - nd.z);
            vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr); // bright rim reflects the room
            col += vec3(1.0) * pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
            c = vec4(col, 0.85 + 0.15 * fr);
        }
#elif FX_DEBRIS_SHAPE == 4
        { // soft cloud of three lobes rolling around each other
            vec2 o1 = shape.xy;
            vec2 o2 = shape.zw;
            float rad = length(l);
            m = (exp(-rad * rad * 2.2) + 0.7 * exp(-dot(l - o1, l - o1) * 3.0) +
                 0.6 * exp(-dot(l - o2, l - o2) * 3.5)) * 0.32;
            c = vec4(unpm(cell(i, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
            emissive = mAdditive;
        }
#elif FX_DEBRIS_SHAPE == 5
        { // twinkling light point with a cross flare
            float rad = length(l);
            m = (exp(-rad * rad * 14.0) + (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) +
                                            exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) * 0.5) *
                shape.x;
            c = vec4(mix(unpm(cell(i, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
            emissive = 1.0;
        }
#elif FX_DEBRIS_SHAPE == 6
        { // spark streak cooling from white to orange-red
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            float len = shape.x;
            float along = clamp(q.x / len, -1.0, 0.3);
            m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
            m *= shape.y;
            float cool = shape.z;
            vec3 hot = mix(unpm(cell(i, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
            c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
            emissive = 1.0;
        }
#elif FX_DEBRIS_SHAPE == 7
        { // small circular grain
            m = 1.0 - smoothstep(0.7, 1.0, length(l));
            c = vec4(unpm(cell(i, vec2(0.5)), vec3(0.7)) * shape.x, 1.0);
        }
#else
        { // flickering square block, off 15 times a second at random
            if (shape.x > 0.5) continue;
            vec2 lq = dp / sz;
            float edge = max(abs(lq.x), abs(lq.y));
            m = edge <= 0.7 ? 1.0 : 0.0;
            thick = edge >= 0.55 ? 0.4 : 0.0;
            c = cell(i, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
        }
#endif

        // Lit like an object in the room; the side face is in shade.
#if FX_DEBRIS_SHAPE != 3 && FX_DEBRIS_SHAPE != 5 && FX_DEBRIS_SHAPE != 6
        if (emissive < 0.5) {
            vec3 alb = unpm(c, vec3(0.5));
            vec3 col = alb * light.x + env * alb * 0.45 + floorLight * light.z * alb;
            col = mix(col, col * 0.55, thick);
            col += vec3(light.y); // the highlight of a glossy piece
            c = vec4(min(col, vec3(1.0)) * c.a, c.a);
        }
#endif
        c.rgb *= light.w; // each piece a little brighter or darker

#if FX_DEBRIS_SHAPE == 4
        m /= fade.w * fade.w; // the same mass over a bigger area
#elif FX_DEBRIS_SHAPE == 5
        float r5 = length(l);
        m += 0.18 / (1.0 + r5 * r5 * 10.0); // halo
#endif

        // End of life: the edges soften into a blur while it fades.
        float rb = length(lf);
        float blob = exp(-rb * rb * 1.6) * 0.85;
        m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

        // Out of focus near and far, dimmer far away, fainter young and dying.
        m *= fade.y;
        c.rgb *= fade.z;
        if (m <= 0.001) continue;

        // Flying at the camera it passes in front of the body; a later piece lies over
        // an earlier one in its layer.
        bool inFront = turn.w > 0.5;
        if (emissive > 0.0) {
            if (inFront)
                glowF += c.rgb * m * emissive;
            else
                glowB += c.rgb * m * emissive;
            c *= 1.0 - emissive;
        }
        c *= m;
        if (inFront)
            front = c + front * (1.0 - c.a);
        else
            back = c + back * (1.0 - c.a);
    }

    // Back to front: the picture's backdrop (what is not the body), the back layer and
    // its glow, the floor shadows, the body, the front layer and its glow. The body is
    // the part of the picture's cover that the mask covers: all of a keyed picture, the
    // person alone in an opaque one. The backdrop is what the body leaves, so that where
    // no piece is the two give the picture again.
    vec4 gB = vec4(glowB, clamp(maxOf(glowB), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(maxOf(glowF), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    float cover = clamp(f.a, 0.0, 1.0);
    float mask = clamp(texture(maskTex, uv).r, 0.0, 1.0);
    float bodyShare = cover > 1e-4 ? clamp(mask / cover, 0.0, 1.0) : 1.0;
    vec4 body = f * bodyShare;
    float backdropShare = 1.0 - cover * bodyShare > 1e-4 ? clamp((1.0 - bodyShare) / (1.0 - cover * bodyShare), 0.0, 1.0) : 0.0;
    vec4 backdrop = f * backdropShare;
    vec4 res = body + (behind + backdrop * (1.0 - behind.a)) * (1.0 - body.a);
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
)glsl";

} // namespace fx::shaders
