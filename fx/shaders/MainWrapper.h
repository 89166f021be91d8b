// The fixed texts that the shader assembly puts around an effect body: the real entry
// point of the main program (generic inertia, studio relief, motion reveal, brand
// overlay) and the two variant wrappers. Calls of smoothstep and sqrt here go through
// the safe-math rewrite like the effect body does.
#pragma once

namespace fx::shaders {

// -- Main wrapper ------------------------------------------------------------------
// In: i_uv, maxUV, resolution, fxDisplacement, inertiaField, fxInertiaPre, revealField, Inertia,
// Studio_3D, Motion_Mode, Motion, and with FX_MASK_VIEW maskField, Mask_View.  Out: fragColor, after fxMainVexa() ran at fxUV.
constexpr char kMainWrapperGLSL[] = R"glsl(
#if FX_GENERIC_INERTIA
// The physics field's displacement (inertiaD's b and a) as an RG32F copy: the same
// values, at half the cost per tap of the RGBA32F field.
uniform sampler2D fxDisplacement;
#endif
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm;
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Nine taps on a golden-angle spiral, the same disc as the inertia pass. The
            // copy's edge clamp holds taps beyond the picture to its border texels.
            vec2 sum = vec2(0.0);
            for (int k = 0; k < 9; ++k) {
                float an = 2.39996 * float(k);
                float rr = (k == 0) ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
                vec2 o = vec2(cos(an) * rr * resolution.y / resolution.x, sin(an) * rr);
                sum += ((k == 0) ? 2.0 : 1.0) * texture(fxDisplacement, uv0 + o).rg;
            }
            Dm = sum / 10.0;
        }
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainVexa();
#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        // The edge tube's highlights can exceed its coverage; keep the result valid
        // premultiplied colour, as the host expects.
        fragColor = safePM(make3DPM(fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D));
    }
#endif
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // Motion beyond its range reveals no more than at 1: a mix outside 0..1 would
        // extrapolate past both pictures.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, clamp(Motion, 0.0, 1.0)));
    }
#endif
#if FX_BRAND
    fragColor = brandScreen(fragColor, uv0);
#endif
#ifdef FX_MASK_VIEW
    // The person mask (the field's r) over the output in magenta, 60 % at a full mask:
    // premultiplied "over", so the result stays valid premultiplied colour.
    if (Mask_View > 0.5) {
        float mv = 0.6 * clamp(texture(maskField, clamp(uv0, 0.0, 1.0)).r, 0.0, 1.0);
        fragColor = fragColor * (1.0 - mv) + vec4(1.0, 0.1, 0.75, 1.0) * mv;
    }
#endif
}
)glsl";

// -- Main vertex stage --------------------------------------------------------------
// In: vPosition, vUV (the full-screen quad), vVertexNumber (ffgl/NumberedVertices.h), maxUV,
// fxTileRole, fxTiles.  Out: i_uv.
// fxTileRole 0 draws the quad. 1 and 2 draw the grid of fxTiles (InertiaTiles) from
// numbered vertices, 6 a tile: 1 the tiles marked moving, 2 the others; a tile of the
// other kind collapses to a point. Shared corners come out of the same expression, so
// the drawn tiles cover every pixel of the quad exactly once.
constexpr char kMainVertexGLSL[] = R"glsl(#version 410 core
uniform vec2 maxUV;
uniform float fxTileRole;
uniform sampler2D fxTiles;
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
layout( location = 2 ) in float vVertexNumber;
out vec2 i_uv;

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 1.0));

void main()
{
    if (fxTileRole < 0.5) {
        gl_Position = vPosition;
        i_uv = vUV * maxUV;
        return;
    }
    ivec2 count = textureSize(fxTiles, 0);
    int vertex = int(vVertexNumber);
    int index = vertex / 6;
    ivec2 tile = ivec2(index % count.x, index / count.x);
    bool moving = texelFetch(fxTiles, tile, 0).r > 0.5;
    bool drawn = moving == (fxTileRole < 1.5);
    vec2 uv = (vec2(tile) + (drawn ? kCorners[vertex % 6] : vec2(0.0))) / vec2(count);
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
    i_uv = uv * maxUV;
}
)glsl";

// -- Variant blocks ----------------------------------------------------------------
// Placed ahead of the safe math block in the pre-pass and state-pass programs.
constexpr char kPreVariantBlock[] = "#define FX_PRE 1\n"
                                    "vec2 fxUV;\n"
                                    "vec2 fxUV0;\n"
                                    "uniform sampler2D revealField;\n";

constexpr char kStateVariantBlock[] = "#define FX_STATE 1\n"
                                      "vec2 fxUV;\n"
                                      "vec2 fxUV0;\n"
                                      "uniform sampler2D revealField;\n";

// Pre values may be negative; state values never are.
constexpr char kPreWrapperGLSL[] =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n";
constexpr char kStateWrapperGLSL[] =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n";

} // namespace fx::shaders
