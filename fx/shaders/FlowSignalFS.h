// Flow signal: what the body physics' flow window reads, made once per field texel. The
// signal's central differences over one texel each side and its change since the last
// step, at texel centres; bilinear sampling is linear, so one tap of this texture at a
// window position gives what six taps of the mask field and the spring state gave.
// A second output copies, texel for texel, what the physics' neighbour taps read (the
// soft mask and the last step's body velocity): one four-channel 32-bit tap there gives
// exactly what a tap of each RGBA32F field gave, at less than half the cost.
#pragma once

namespace fx::shaders {

// -- Flow signal (fieldWidth x fieldHeight, RGBA32F) --  In: fieldTex, physTex, physVTex, stepRows.  Out: 0 r signal(x + 1) - signal(x - 1), g the same along y (neighbours clamped to the field), b signal - the signal stored by the last step, a signal; 1 r soft mask, gb body velocity of the last step, a 0.
constexpr char kFlowSignalFS[] = R"glsl(#version 410 core
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 neighbourOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform float stepRows; // the analysis step up in texel rows: 1 unless the rows were limited

// Mostly the soft person mask, with a quarter of the brightness so that motion inside
// the body shows too.
float sig(vec4 f) { return 0.75 * f.g + 0.25 * f.a; }
float sig(ivec2 t) { return sig(texelFetch(fieldTex, t, 0)); }

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(fieldTex, 0) - 1;
    float s = sig(t);
    float dx = sig(ivec2(min(t.x + 1, last.x), t.y)) - sig(ivec2(max(t.x - 1, 0), t.y));
    float dy = sig(ivec2(t.x, min(t.y + 1, last.y))) - sig(ivec2(t.x, max(t.y - 1, 0)));
    if (stepRows != 1.0) {
        // Rows limited (a tall output): the step up is a fraction of a row, and the
        // difference spans one step each side, between the filtered signal's values.
        vec2 size = vec2(textureSize(fieldTex, 0));
        vec2 p = (vec2(t) + 0.5) / size;
        float h = stepRows / size.y;
        dy = sig(texture(fieldTex, p + vec2(0.0, h))) - sig(texture(fieldTex, p - vec2(0.0, h)));
    }
    vec4 v = texelFetch(physVTex, t, 0);
    fragColor = vec4(dx, dy, s - (0.75 * v.b + 0.25 * v.a), s);
    neighbourOut = vec4(texelFetch(fieldTex, t, 0).g, texelFetch(physTex, t, 0).rg, 0.0);
}
)glsl";

} // namespace fx::shaders
