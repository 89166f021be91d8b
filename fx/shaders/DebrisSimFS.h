// Debris simulation: advances all 96 pieces at once (texel i of the 96 x 1 state
// textures is piece i) and lets dead pieces respawn where the body moves. Drawn four
// times per frame with the same inputs; `stage` picks which quarter of the new state
// this draw stores, so no multiple render targets are needed.
#pragma once

namespace fx::shaders {

// -- Debris simulation (96 x 1, RGBA32F) --  In: fxTex, s0Tex..s3Tex, physTex, fieldTex, motionTex, useMotion, dt, amount, inertia, seed, stage, aspect, material m*.  Out: stage 0 pos, vel; 1 life, grav, ang, spin; 2 size, sd, spawned, lifeS; 3 z, vz, tilt, tspd.
// Joined behind the version line, kIntegerHashGLSL, kDebrisHashGLSL and kExactBilinearGLSL.
constexpr char kDebrisSimFS[] = R"glsl(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform int seed; // this debris frame's number: the step of its draws
uniform float stage;
uniform float aspect;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;

// Gradient of the wide soft mask by central differences 0.004 apart.
vec2 wideMaskGradient(vec2 p)
{
    return vec2(texture(fieldTex, p + vec2(0.004, 0.0)).b - texture(fieldTex, p - vec2(0.004, 0.0)).b,
                texture(fieldTex, p + vec2(0.0, 0.004)).b - texture(fieldTex, p - vec2(0.0, 0.004)).b);
}

void main()
{
    int index = int(gl_FragCoord.x);
    vec4 S0 = texelFetch(s0Tex, ivec2(index, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(index, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(index, 0), 0);
    vec2 pos = S0.rg;
    vec2 vel = S0.ba;
    float life = S1.r;
    float grav = S1.g;
    float ang = S1.b;
    float spin = S1.a;
    float size = S2.r;
    float sd = S2.g;
    float lifeS = S2.a > 0.1 ? S2.a : 1.0;
    float spawned = 0.0;
    float z = S3.r;
    float vz = S3.g;
    float tilt = S3.b;
    float tspd = S3.a;
    uint key = drawKey(seed, index);

    if (life > 0.0) {
        // Linear drag toward the terminal velocity, solved exactly (frame-rate independent).
        float sizeMid = 0.5 * (mSizeMin + mSizeMax);
        float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -grav) * tau;
        vec2 v0 = vel;
        vel = gv + (v0 - gv) * k;
        vel += (vec2(draw(key, kDrawTurbulence), draw(key, kDrawTurbulence + 1)) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
        // The turbulence kick moves the piece only from the next frame on.
        pos += gv * dt + (v0 - gv) * tau * (1.0 - k);
        float age = (1.0 - life) * mLife;

        // The moving body: pieces at its depth bounce off it and are pushed back out.
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 F = texture(fieldTex, pos);
            if (F.r > 0.5) {
                vec2 gn = wideMaskGradient(pos);
                vec2 gP = vec2(gn.x / aspect, gn.y);
                float gl = length(gP);
                if (gl > 1e-6) {
                    vec2 n = -gP / gl;
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = texture(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr; // grazing hits make it tumble
                        tspd += abs(vn) * 6.0 * fr;
                        vP = bP + vr;
                        vel = vec2(vP.x / aspect, vP.y);
                    }
                    float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * pen * mCollide;
                }
            }
        }

        // The floor, for pieces heavy enough to come down.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                // An impact only when it comes down from above the floor line or was moving
                // down; a piece already lying on the line is held there and only slides, so
                // its slowing does not depend on the frame rate.
                bool impact = S0.g > fy || S0.a < 0.0;
                pos.y = fy;
                if (vel.y < 0.0 && impact) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) vel.y = 0.0; // settled
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tspd *= 0.3;
                } else if (vel.y < 0.0) {
                    vel.y = 0.0;
                }
                vel.x *= exp(-dt * 6.0 * mFric); // sliding friction
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25); // it lies down flat
            }
        }

        // The frame sides are walls; there is no ceiling.
        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);
        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);
        life -= dt / max(mLife * lifeS, 1e-4);
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
    } else if (draw(key, kDrawSpawn) < min(amount * 0.6 * mSpawn, 0.95)) {
        // A dead piece tries up to 24 points of the picture and takes the first on the
        // visible, recently moving outline (or, for drips, under a still body part).
        for (int k = 0; k < 24; ++k) {
            vec2 c = vec2(draw(key, kDrawCandidate + 2 * k), draw(key, kDrawCandidate + 2 * k + 1));
            vec2 bv = texture(physTex, c).rg * 1.6;
            float spd = length(bv * vec2(aspect, 1.0));
            float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
            // The drawn picture's alpha decides on a cut: read exactly, so that a driver's
            // filter precision does not decide whether a piece is born.
            if (edge < 0.35 || mot < 0.3 || exactBilinear(fxTex, c).a < 0.6) continue;
            vec2 gn = wideMaskGradient(c);
            float gl = length(gn);
            vec2 nout = gl > 1e-5 ? -gn / gl : vec2(0.0);
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip) continue;
            if (drip && draw(key, kDrawDrip) > 0.25) continue;

            vec4 hh = vec4(draw(key, kDrawBirth), draw(key, kDrawBirth + 1), draw(key, kDrawBirth + 2),
                           draw(key, kDrawBirth + 3));
            float strong = smoothstep(0.15, 1.2, spd); // gentle to violent move
            vec2 carried = bv * mInherit * inertia;
            pos = c;
            if (drip) {
                vel = vec2(0.0, -0.05);
                vz = 0.0;
            } else {
                vel = carried + nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia +
                    (hh.xy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
                vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia; // at or away from the camera
            }
            z = 0.0;
            life = 1.0;
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            ang = 0.0;
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tilt = 0.0;
            tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            // Violent moves make bigger chunks or smaller drops; a wide log-normal spread.
            float sMid = 0.5 * (mSizeMin + mSizeMax);
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

            // Light pieces are flung harder, heavy ones lag.
            if (!drip) {
                float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
                vel = (vel - carried) / sqrt(massK) + carried * (0.7 + 0.6 * fract(hh.y * 5.3));
            }
            lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
            sd = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    if (stage < 0.5)
        fragColor = vec4(pos, vel);
    else if (stage < 1.5)
        fragColor = vec4(max(life, 0.0), grav, ang, spin);
    else if (stage < 2.5)
        fragColor = vec4(size, sd, spawned, lifeS);
    else
        fragColor = vec4(z, vz, tilt, tspd);
}
)glsl";

} // namespace fx::shaders
