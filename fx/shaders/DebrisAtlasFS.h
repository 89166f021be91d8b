// Debris atlas capture: in the frame a piece is born, its 32 x 32 cell of the 12 x 8
// atlas takes a square of the effect picture around the birth point; every other cell
// is copied unchanged, so a cell keeps the picture of its piece's birth moment.
#pragma once

namespace fx::shaders {

// -- Debris atlas (384 x 256, RGBA8) --  In: fxTex, prevAtlas, s0Tex, s2Tex (the state just computed), aspect.  Out: premultiplied cell colour.
// Joined behind the version line.
constexpr char kDebrisAtlasFS[] = R"glsl(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    vec2 grid = vec2(12.0, 8.0);
    ivec2 t = clamp(ivec2(floor(uv * grid)), ivec2(0), ivec2(11, 7));
    int i = t.y * 12 + t.x;
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    if (S2.b < 0.5) {
        fragColor = texelFetch(prevAtlas, ivec2(gl_FragCoord.xy), 0);
        return;
    }
    // Cell-local -1..1 covers 2 x size frame heights of the picture around the birth point.
    vec2 loc = fract(uv * grid) * 2.0 - 1.0;
    vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).rg;
    fragColor = texture(fxTex, c + loc * S2.r * vec2(1.0 / aspect, 1.0));
}
)glsl";

} // namespace fx::shaders
