// Body physics step, one draw into two targets: Lucas-Kanade flow of the mask signal
// (read through the flow signal, FlowSignalFS.h, made just before), a persistent body
// velocity, and a damped spring driven by the body's acceleration.
// Output 0 is the physics field (body velocity, displacement), output 1 the spring's
// own state (spring velocity, and the signal the next step compares with), output 2 the
// displacement once more for a two-channel copy (written only where one is attached).
#pragma once

namespace fx::shaders {

// -- Body physics (fieldWidth x fieldHeight) --  In: fieldTex, physTex, physVTex, signalTex and neighbourTex (FlowSignalFS.h), fieldTexel, dt, warm, inertia.  Out: 0 rg body velocity, ba displacement; 1 rg spring velocity, b soft mask, a luma; 2 rg displacement again.
constexpr char kPhysFS[] = R"glsl(#version 410 core
in vec2 uv;
layout(location = 0) out vec4 physOut;
layout(location = 1) out vec4 springOut;
layout(location = 2) out vec2 displacementOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D signalTex;
uniform sampler2D neighbourTex; // soft mask, last body velocity: 32-bit copies of the fields' texels
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);

    // Lucas-Kanade over a 5 x 5 window, samples 1.5 texels apart, on the flow signal: the
    // gradient from its differences over one texel each side (r, g), the temporal
    // derivative from its change since the last step (b). Beyond the outer texel
    // centres the clamped signal is flat, so a difference there fades out over a texel.
    vec2 texels = 1.0 / e;
    float Sxx = 0.0;
    float Sxy = 0.0;
    float Syy = 0.0;
    float Sxt = 0.0;
    float Syt = 0.0;
    // The fade depends on each axis alone: five factors per axis, not one per position.
    vec2 fade[5];
    for (int k = -2; k <= 2; ++k) {
        vec2 q = uv + vec2(float(k), float(k)) * e * 1.5;
        vec2 beyond = max(max(0.5 * e - q, q - (1.0 - 0.5 * e)), 0.0) * texels;
        fade[k + 2] = clamp(1.0 - beyond, 0.0, 1.0);
    }
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            vec4 s = texture(signalTex, q);
            vec2 g = s.rg * vec2(fade[i + 2].x, fade[j + 2].y) / (2.0 * e);
            float t = s.b / dt;
            float w = exp(-float(i * i + j * j) * 0.25);
            Sxx += g.x * g.x * w;
            Sxy += g.x * g.y * w;
            Syy += g.y * g.y * w;
            Sxt += g.x * t * w;
            Syt += g.y * t * w;
        }
    }

    // Tikhonov-regularised solve.
    float tr = Sxx + Syy;
    float lambda = 0.02 * tr + 1e-3;
    float det = (Sxx + lambda) * (Syy + lambda) - Sxy * Sxy;
    vec2 vn = -vec2((Syy + lambda) * Sxt - Sxy * Syt, (Sxx + lambda) * Syt - Sxy * Sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    // Keying and sensor noise do not count as motion.
    vn *= smoothstep(0.03, 0.09, length(vn));
    // Trust the flow only where the window has structure to track.
    float conf = smoothstep(20.0, 200.0, tr) * warm;

    // Neighbour velocity; texels inside the body weigh more, so limbs move as a whole.
    vec2 nbrSum = vec2(0.0);
    float nbrWeight = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
        vec4 n = texture(neighbourTex, q);
        float m = 0.3 + n.r;
        nbrSum += m * n.gb;
        nbrWeight += m;
    }
    vec2 nbr = nbrSum / nbrWeight;

    // The body keeps its velocity longer than empty space.
    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, conf * 0.6) * warm;
    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);

    // Spring at about 1.6 Hz with damping ratio 0.35 (visible overshoot); semi-implicit
    // Euler: the new spring velocity moves the displacement.
    float k = 101.0;
    float c = 2.0 * 0.35 * sqrt(k);
    vec2 sv = Vp.rg + (-k * Pp.ba - c * Vp.rg - acc * 3.0 * inertia) * dt;
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

    physOut = vec4(vel, D * warm);
    springOut = vec4(sv * warm, F.g, F.a);
    displacementOut = D * warm;
}
)glsl";

} // namespace fx::shaders
