// Debris piece look: everything about how a piece is drawn this frame that does not
// depend on the pixel (where it is on screen and how far it reaches, its shadow, blur,
// turn, light, fade and shape values), computed once for each piece so that the reach
// tiles and the render pass, which visit pieces once per tile and per pixel, only read it.
#pragma once

namespace fx::shaders {

// -- Debris look (96 x 8, RGBA32F) --  In: s0Tex..s3Tex (current set), aspect, lastDt, ptime, mLife, mStretch, mExpand, mTwinkle, mFlutA, mFlutW, mQuant, mShape.  Out: row y of texel x is record row y of piece x (kDebrisLookGLSL).
// Joined behind the version line, kIntegerHashGLSL and kDebrisHashGLSL.
constexpr char kDebrisLookFS[] = R"glsl(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float lastDt;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mFlutA;
uniform float mFlutW;
uniform float mQuant;
uniform int mShape;

const float DCAM = 2.0;                        // camera distance, frame heights from the performer
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202); // key light

void main()
{
    int i = int(gl_FragCoord.x);
    int row = int(gl_FragCoord.y);
    vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
    vec2 pos = S0.rg;
    float life = S1.r;
    float size = S2.r;
    float ph = S2.g;
    float z = S3.r;

    // Perspective (nearer is bigger) and reach: no pixel farther than ext from the
    // centre gets anything of the piece but its floor shadow.
    float persp = DCAM / max(DCAM + z, 0.35);
    vec2 C = vec2(aspect * 0.5, 0.5);
    vec2 cp = C + (vec2(pos.x * aspect, pos.y) - C) * persp;
    vec2 vP = vec2(S0.b * aspect, S0.a) * persp;
    float spd = length(vP);
    float sz0 = size * persp;
    float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

    // Soft contact shadow on the floor, for pieces less than 0.2 above the floor line.
    float hgt = pos.y - 0.03;
    float shadowDen = max(sz0 * sz0 * 2.0, 1e-6);
    float shadowK = hgt < 0.2 ? exp(-max(hgt, 0.0) * 12.0) * (life >= 0.001 ? 1.0 : 0.0) * 0.5 : 0.0;

    float age = (1.0 - life) * mLife;
    float endB = 1.0 - smoothstep(0.0, 0.5, life); // melts into a blur, then is gone
    float grow = 1.0 + mExpand * (1.0 - life);
    float sz = max(sz0 * grow * (1.0 + 0.35 * endB), 1e-6);
    float flx = mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + ph) * persp; // a leaf's sway

    // One frame of shutter: squeezed along its travel, the piece reads longer. Drops and
    // sparks stretch themselves and take a resting direction of their own.
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    bool moving = spd > 1e-4;
    vec2 e = moving ? vP / spd : vec2(0.0, mShape == 6 ? 1.0 : -1.0);
    float squeeze = moving && mShape != 3 && mShape != 6 ? 1.0 - 1.0 / (1.0 + blurLen) : 0.0;

    // Turn in the picture plane and out of it.
    float a = S1.b;
    float tl = S3.b;
    if (mFlutW > 0.0) {
        a = S1.b + 0.7 * sin(mFlutW * age + ph * 1.3);
        tl = S3.b + 0.9 * sin(mFlutW * 0.7 * age + ph);
    }
    float ct = cos(tl);
    float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2); // leaves glide mostly face-on
    float ca = cos(a);
    float sa = sin(a);

    // Lit like a flat object in the room.
    vec3 n = normalize(vec3(ca * sin(tl), sa * sin(tl), ct));
    float dif = abs(dot(n, Lk));
    float backside = ct < 0.0 ? 0.62 : 1.0;
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;
    float highlight = shiny ? pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8 : 0.0;
    float nearFloor = exp(-max(pos.y - 0.03, 0.0) * 10.0);
    float variety = 0.72 + 0.56 * fract(ph * 3.17); // each piece a little brighter or darker

    // Near and far pieces a touch out of focus, far ones dimmer; young and dying ones
    // fainter. Pieces flying at the camera (z below -0.05) pass in front of the body.
    float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
    float coverage = (1.0 - dof * 0.35) * (smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3));
    float dim = z > 0.0 ? 1.0 - clamp(z * 0.18, 0.0, 0.45) : 1.0;

    vec4 shape = vec4(0.0);
    if (mShape == 0) {
        shape = vec4(cos(ph), sin(ph), cos(ph * 1.7), sin(ph * 1.7)); // the wavy outline's phases
    } else if (mShape == 1) {
        float nn = 3.0 + floor(fract(ph * 0.37) * 3.0); // 3, 4 or 5 sides
        float normal = 3.14159 / nn - ph;              // the direction of an edge's normal
        shape = vec4(nn, cos(3.14159 / nn), cos(normal), sin(normal));
    } else if (mShape == 3) {
        shape.x = 1.0 + mStretch * spd * 8.0 + blurLen; // stretch along the travel
    } else if (mShape == 4) {
        float rot = age * (0.6 + 0.4 * fract(ph)); // the lobes roll around each other
        shape = vec4(vec2(cos(ph + rot), sin(ph + rot)) * 0.45, vec2(cos(ph * 1.7 - rot), sin(ph * 1.7 - rot)) * 0.4);
    } else if (mShape == 5) {
        float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + ph * 5.0);
        shape.x = mix(1.0, tw, mTwinkle);
    } else if (mShape == 6) {
        shape.x = 1.0 + mStretch * spd * 14.0 + blurLen; // streak length
        shape.y = mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
        shape.z = smoothstep(0.0, 1.0, age / max(mLife, 0.001)); // white to orange-red
    } else if (mShape == 7) {
        shape.x = 0.8 + 0.4 * h21(vec2(float(i), 3.0));
    } else if (mShape != 2) {
        shape.x = draw(drawKey(int(ptime * 15.0), i), kDrawFlicker) < 0.18 ? 1.0 : 0.0; // the block flickers off
    }

    // Where the piece can show at all, as a capsule: the segment A to B along its travel,
    // widened by `radius`. Outside it (and within ext) a pixel would end with coverage at
    // or below 0.001 and skip the piece, so the tiles and the render test pixels against
    // the capsule as well as the ext circle: the picture is the same, and far fewer
    // pixels visit the piece. Sizes are in units of sz first: how far
    // across the shape can be nonzero (for the soft shapes, above 0.0004 of coverage) and
    // how far its end-of-life blur can still add 0.0004; how far back and ahead along the
    // travel a stretched or blurred piece reaches beyond that.
    float keep = (1.0 - 0.85 * endB) * coverage; // what scales the shape's coverage at the end
    float blurReach = sqrt(max(log(max(0.2975 * endB * keep / 0.0004, 1e-30)), 0.0) / 1.6);
    float across = 0.0;
    float back = 0.0;
    float ahead = 0.0;
    if (mShape == 3) { // within |q| < 1: an ellipse stretched along the travel
        across = 1.0;
        back = ahead = shape.x - 1.0;
    } else if (mShape == 6) { // along within the streak, across exp(-6 q.y^2)
        across = sqrt(max(log(max(keep / 0.0004, 1e-30)), 0.0) / 6.0);
        back = shape.x;
        ahead = 0.3 * shape.x;
    } else {
        if (mShape == 0)
            across = 0.94; // 0.72 + 0.14 + 0.08
        else if (mShape == 1)
            across = 0.82;
        else if (mShape == 2)
            across = 1.085; // length(0.42, 1)
        else if (mShape == 4) // each lobe within exp(-2.2 (r - 0.45)^2), three lobes at most 2.3 times it
            across = 0.45 + sqrt(max(log(max(0.32 * 2.3 * keep / (grow * grow) / 0.0004, 1e-30)), 0.0) / 2.2);
        else if (mShape == 7)
            across = 1.0;
        else if (mShape != 5)
            across = 0.99; // the block's corner, 0.7 x sqrt(2)
        // The blur squeeze shortens the piece along its travel by 1 + blurLen: an ellipse
        // that the capsule of that much more length holds.
        across = max(across, blurReach);
        back = ahead = squeeze > 0.0 ? across * blurLen : 0.0;
    }
    across = max(across, blurReach); // the blur around the drawn centre
    // The blocky grid moves the centre by up to half a cell diagonally; otherwise the
    // piece is drawn at cp moved by its flutter.
    bool snapped = mQuant > 0.5;
    vec2 centre = snapped ? cp : cp + vec2(flx, 0.0);
    float radius = across * sz + (snapped ? 0.7072 * max(sz, 0.004) : 0.0);
    vec2 A = centre - e * back * sz;
    vec2 B = centre + e * ahead * sz;
    float span = (back + ahead) * sz;
    if (mShape == 5 || 2.0 * radius * span + 3.14159 * radius * radius > 3.14159 * ext * ext) {
        A = B = cp; // the light point's halo reaches past ext: the circle alone
        radius = ext;
    }
    radius = radius * 1.01 + 1e-5; // rounding can only make it larger

    vec4 records[8] = vec4[8](vec4(A, B), vec4(shadowDen, shadowK, cp), vec4(flx, squeeze, e),
                              vec4(ca, sa, fore, z < -0.05 ? 1.0 : 0.0),
                              vec4((0.34 + 0.8 * dif) * backside, highlight, 0.25 * nearFloor, variety),
                              vec4(endB, coverage, dim, grow), shape, vec4(radius, sz, life, ext));
    fragColor = records[clamp(row, 0, 7)];
}
)glsl";

} // namespace fx::shaders
