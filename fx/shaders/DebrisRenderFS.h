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

// -- Debris tiles (vertex stage, 6 vertices a tile) --  In: reachTex.  Out: uv over the host viewport, tileSets (the tile's pieces); empty tiles collapse to a point.
constexpr char kDebrisTileVS[] = R"glsl(#version 410 core
out vec2 uv;
flat out vec4 tileSets;
uniform sampler2D reachTex;

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 1.0));

void main()
{
    ivec2 count = textureSize(reachTex, 0);
    int tileIndex = gl_VertexID / 6;
    ivec2 tile = ivec2(tileIndex % count.x, tileIndex / count.x);
    tileSets = texelFetch(reachTex, tile, 0);
    bool empty = all(equal(tileSets, vec4(0.0)));
    uv = (vec2(tile) + (empty ? vec2(0.0) : kCorners[gl_VertexID % 6])) / vec2(count);
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

// -- Debris render (reachable tiles of the host viewport) --  In: uv, tileSets, fxTex, atlasTex, s0Tex..s3Tex, lastDt, aspect, ptime, mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW, mShape.  Out: the final premultiplied picture.
// Joined behind the version line, the FX_DEBRIS_SHAPE define, kDebrisHashGLSL and kDebrisReachGLSL.
constexpr char kDebrisRenderFS[] = R"glsl(
in vec2 uv;
flat in vec4 tileSets;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float ptime;
uniform float mLife;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutW;
uniform int mShape;

const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202); // key light

vec3 unpm(vec4 c, vec3 d) { return c.a > 0.001 ? c.rgb / c.a : d; }
// atan that gives the same answer on every driver at the origin.
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }
// Piece i's atlas cell at cell-local t (0..1).
vec4 cell(int i, vec2 t) { return texture(atlasTex, (vec2(float(i % 12), float(i / 12)) + t) / vec2(12.0, 8.0)); }
float maxOf(vec3 v) { return max(v.r, max(v.g, v.b)); }

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    float floorShadow = 0.0;
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

    // Light bounced from the effect around the pixel and up from the floor.
    vec2 ex = vec2(0.05 / aspect, 0.0);
    vec2 ey = vec2(0.0, 0.05);
    vec4 envS = texture(fxTex, uv + ex) + texture(fxTex, uv - ex) + texture(fxTex, uv + ey) + texture(fxTex, uv - ey);
    vec3 env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
    vec3 floorLight = unpm(texture(fxTex, vec2(uv.x, 0.04)), env);

    // The pieces of this tile, in order (later pieces lie over earlier ones). One loop,
    // not one per word: a loop costs at least one pass through its body on llvmpipe.
    uvec4 pending = uvec4(tileSets);
    int word = 0;
    while (true) {
        while (word < 4 && pending[word] == 0u) ++word;
        if (word >= 4) break;
        int i = word * 24 + findLSB(pending[word]);
        pending[word] &= pending[word] - 1u;
        vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
        vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
        vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
        vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
        vec2 pos = S0.rg;
        float life = S1.r;
        float ang = S1.b;
        float size = S2.r;
        float sd = S2.g;
        float z = S3.r;
        float tilt = S3.b;
        PieceReach r = pieceReach(pos, S0.ba, size, z);
        vec2 dp0 = P - r.cp;

        // Soft contact shadow on the floor; a pixel takes the strongest single one.
        float hgt = pos.y - 0.03;
        if (castsFloorShadow(pos.y) && uv.y < kShadowStrip) {
            vec2 sp = vec2(P.x - r.cp.x, (P.y - 0.03) * 5.0);
            float s = life >= 0.001 ? 1.0 : 0.0;
            floorShadow = max(floorShadow, exp(-dot(sp, sp) / max(r.sz0 * r.sz0 * 2.0, 1e-6)) *
                                               exp(-max(hgt, 0.0) * 12.0) * s * 0.5);
        }
        if (dot(dp0, dp0) > r.ext * r.ext || life <= 0.0) continue;

        float age = (1.0 - life) * mLife;
        float ph = sd;
        float endB = 1.0 - smoothstep(0.0, 0.5, life); // melts into a blur, then is gone
        float sz = max(r.sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB), 1e-6);
        vec2 fl = vec2(mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + ph), 0.0) * r.persp; // a leaf's sway
        vec2 dp = dp0 - fl;

        // One frame of shutter: squeezed along its travel, the piece reads longer.
        float blurLen = r.spd * lastDt * 0.5 / max(sz, 1e-4);
        if (r.spd > 1e-4 && mShape != 3 && mShape != 6) {
            vec2 e = r.vP / r.spd;
            dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
        }
        if (mQuant > 0.5) { // blocky: the centre snaps to a grid as fine as the piece
            float q = max(sz, 0.004);
            dp = P - (floor(r.cp / q) + 0.5) * q;
        }

        float a = ang;
        float tl = tilt;
        if (mFlutW > 0.0) {
            a = ang + 0.7 * sin(mFlutW * age + ph * 1.3);
            tl = tilt + 0.9 * sin(mFlutW * 0.7 * age + ph);
        }
        float ct = cos(tl);
        float st = sin(tl);
        float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2); // leaves glide mostly face-on
        float ca = cos(a);
        float sa = sin(a);
        vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
        vec2 lf = vec2(l.x / fore, l.y);
        vec3 n = normalize(vec3(ca * st, sa * st, ct));
        float dif = abs(dot(n, Lk));
        float backside = ct < 0.0 ? 0.62 : 1.0;
        vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
        float m = 0.0;
        float emissive = 0.0;
        float thick = 0.0; // how much of the side face shows
        vec4 c = vec4(0.0);

#if FX_DEBRIS_SHAPE == 0
        { // irregular chip
            float th = satan(lf.y, lf.x);
            float rr = 0.72 + 0.14 * sin(th * 3.0 + ph) + 0.08 * sin(th * 5.0 + ph * 1.7);
            float rad = length(lf);
            m = 1.0 - smoothstep(rr - 0.06, rr, rad);
            thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, rad) * 0.35;
            c = cell(i, tuv);
        }
#elif FX_DEBRIS_SHAPE == 1
        { // faceted polygon of 3 to 5 sides
            float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
            float th = satan(lf.y, lf.x) + ph;
            float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
            float rad = length(lf);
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
            vec2 e = r.spd > 1e-4 ? r.vP / r.spd : vec2(0.0, -1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            q.x /= 1.0 + mStretch * r.spd * 8.0 + blurLen;
            m = 1.0 - smoothstep(0.85, 1.0, length(q));
            vec3 body = unpm(cell(i, vec2(0.5)), vec3(0.6));
            vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
            float fr = (1.0 - nd.z) * (1.0 - nd.z) * (1.0 - nd.z);
            vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr); // bright rim reflects the room
            col += vec3(1.0) * pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
            c = vec4(col, 0.85 + 0.15 * fr);
            n = nd;
            dif = 1.0;
            backside = 1.0;
        }
#elif FX_DEBRIS_SHAPE == 4
        { // soft cloud of three lobes rolling around each other
            float rot = age * (0.6 + 0.4 * fract(ph));
            vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
            vec2 o2 = vec2(cos(ph * 1.7 - rot), sin(ph * 1.7 - rot)) * 0.4;
            float rad = length(l);
            m = (exp(-rad * rad * 2.2) + 0.7 * exp(-dot(l - o1, l - o1) * 3.0) +
                 0.6 * exp(-dot(l - o2, l - o2) * 3.5)) * 0.32;
            c = vec4(unpm(cell(i, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
            emissive = mAdditive;
        }
#elif FX_DEBRIS_SHAPE == 5
        { // twinkling light point with a cross flare
            float rad = length(l);
            float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + ph * 5.0);
            m = (exp(-rad * rad * 14.0) + (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) +
                                            exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) * 0.5) *
                mix(1.0, tw, mTwinkle);
            c = vec4(mix(unpm(cell(i, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
            emissive = 1.0;
        }
#elif FX_DEBRIS_SHAPE == 6
        { // spark streak cooling from white to orange-red
            vec2 e = r.spd > 1e-4 ? r.vP / r.spd : vec2(0.0, 1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            float len = 1.0 + mStretch * r.spd * 14.0 + blurLen;
            float along = clamp(q.x / len, -1.0, 0.3);
            m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
            m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
            float cool = smoothstep(0.0, 1.0, age / max(mLife, 0.001));
            vec3 hot = mix(unpm(cell(i, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
            c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
            emissive = 1.0;
        }
#elif FX_DEBRIS_SHAPE == 7
        { // small circular grain
            m = 1.0 - smoothstep(0.7, 1.0, length(l));
            c = vec4(unpm(cell(i, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(float(i), 3.0))), 1.0);
        }
#else
        { // flickering square block, off 15 times a second at random
            if (h21(vec2(float(i), floor(ptime * 15.0))) < 0.18) continue;
            vec2 lq = dp / sz;
            float edge = max(abs(lq.x), abs(lq.y));
            m = edge <= 0.7 ? 1.0 : 0.0;
            thick = edge >= 0.55 ? 0.4 : 0.0;
            c = cell(i, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
        }
#endif

        // Lit like an object in the room; the side face is in shade.
        if (emissive < 0.5 && mShape != 3) {
            vec3 alb = unpm(c, vec3(0.5));
            float nearFloor = exp(-max(pos.y - 0.03, 0.0) * 10.0);
            vec3 floorBounce = floorLight * 0.25 * nearFloor;
            vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
            col = mix(col, col * 0.55, thick);
            if (shiny) col += vec3(1.0) * pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8;
            c = vec4(min(col, vec3(1.0)) * c.a, c.a);
        }
        c.rgb *= 0.72 + 0.56 * fract(ph * 3.17); // each piece a little brighter or darker

        if (mShape == 4) { // the same mass over a bigger area
            float grow = 1.0 + mExpand * (1.0 - life);
            m /= grow * grow;
        }
        if (mShape == 5) {
            float r5 = length(l);
            m += 0.18 / (1.0 + r5 * r5 * 10.0); // halo
        }

        // End of life: the edges soften into a blur while it fades.
        float rb = length(lf);
        float blob = exp(-rb * rb * 1.6) * 0.85;
        m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

        // Near and far pieces a touch out of focus; far ones dimmer.
        float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
        m *= 1.0 - dof * 0.35;
        if (z > 0.0) c.rgb *= 1.0 - clamp(z * 0.18, 0.0, 0.45);

        m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);
        if (m <= 0.001) continue;

        // Flying at the camera it passes in front of the body; a later piece lies over
        // an earlier one in its layer.
        bool inFront = z < -0.05;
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

    // Back to front: back layer and its glow, the floor shadows, the effect picture, the
    // front layer and its glow.
    vec4 gB = vec4(glowB, clamp(maxOf(glowB), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(maxOf(glowF), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
)glsl";

} // namespace fx::shaders
