// Debris reach tiles: for each tile of a fixed grid over the picture, the pieces that
// can touch a pixel of it (their reach circle meets the tile, or they cast a floor
// shadow into it), as a 96-bit set. The render pass draws only tiles with pieces and
// visits only those pieces there.
#pragma once

namespace fx::shaders {

// -- Debris reach tiles (tileCount, RGBA32F) --  In: s0Tex..s3Tex, tileCount, aspect, lastDt, mStretch, mExpand, mFlutA.  Out: pieces 0-23, 24-47, 48-71, 72-95 as 24-bit sets in r, g, b, a.
// Joined behind the version line and kDebrisReachGLSL.
constexpr char kDebrisReachFS[] = R"glsl(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 tileCount;

void main()
{
    // The tile in uv and in P space, widened a little so float rounding can only add pieces.
    vec2 tile = floor(gl_FragCoord.xy);
    vec2 uvMin = tile / tileCount;
    vec2 uvMax = (tile + 1.0) / tileCount;
    vec2 pMin = vec2(uvMin.x * aspect, uvMin.y);
    vec2 pMax = vec2(uvMax.x * aspect, uvMax.y);
    bool inShadowStrip = uvMin.y < kShadowStrip;

    vec4 sets = vec4(0.0);
    for (int word = 0; word < 4; ++word) {
        uint bits = 0u;
        for (int j = 0; j < 24; ++j) {
            int i = word * 24 + j;
            vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
            float life = texelFetch(s1Tex, ivec2(i, 0), 0).r;
            float size = texelFetch(s2Tex, ivec2(i, 0), 0).r;
            float z = texelFetch(s3Tex, ivec2(i, 0), 0).r;
            PieceReach r = pieceReach(S0.rg, S0.ba, size, z);
            vec2 d = max(max(pMin - r.cp, r.cp - pMax), 0.0);
            float reach = r.ext * 1.001 + 1e-5;
            bool shades = inShadowStrip && castsFloorShadow(S0.g) && d.x <= shadowReach(r.sz0) * 1.001 + 1e-5;
            bool touches = dot(d, d) <= reach * reach || shades;
            if (life > 0.0 && touches) bits |= 1u << uint(j);
        }
        sets[word] = float(bits); // below 2^24: exact in a 32-bit float
    }
    fragColor = sets;
}
)glsl";

} // namespace fx::shaders
