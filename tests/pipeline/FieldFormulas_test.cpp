// The motion and physics fields known right, not only unchanged: a soft textured disc
// moves through a small field, and every texel of the motion field (trail, raw motion,
// luma) and of the physics state (body velocity, spring displacement, spring velocity)
// is checked, frame by frame, against the step evaluated here on the CPU from the
// formulas. The CPU step starts from what the GPU stored the frame before (the probe
// draws the fields, the spring state is read from its texture) and reads the frame's
// mask field, so every frame checks one step on its own.
#include "LinkedPluginTest.h"
#include "ProbeEffect.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

// Stored viewport 480 x 48: a 480 x 48 field. The input has twice the field's size, so
// the motion pass's four taps per texel fall on input texel centres.
constexpr int kFieldW = 480, kFieldH = 48;
constexpr int kInputW = 2 * kFieldW, kInputH = 2 * kFieldH;
constexpr double kFrameStep = 1.0 / 60.0;

// [SECTION] CPU side: fields and bilinear sampling

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

class Field {
public:
    Field(int w, int h) : mW(w), mH(h), mTexels(static_cast<size_t>(w) * h) { }
    int W() const { return mW; }
    int H() const { return mH; }
    Vec4& at(int x, int y) { return mTexels[static_cast<size_t>(y) * mW + x]; }
    Vec4 at(int x, int y) const
    {
        return mTexels[static_cast<size_t>(std::clamp(y, 0, mH - 1)) * mW + std::clamp(x, 0, mW - 1)];
    }
    // Linear filtering, clamp to edge, at normalised (u, v).
    Vec4 sample(float u, float v) const
    {
        const float fx = u * mW - 0.5f, fy = v * mH - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - x0, ay = fy - y0;
        auto mix = [](const Vec4& a, const Vec4& b, float t) {
            return Vec4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        };
        return mix(mix(at(x0, y0), at(x0 + 1, y0), ax), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), ax), ay);
    }

private:
    int mW, mH;
    std::vector<Vec4> mTexels;
};

float smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// [SECTION] CPU side: the motion step

struct MotionSettings {
    float sens;
    float decay; // per frame, already scaled to the frame interval
    float warm;
};

// Luma of the input texel (x, y), of its colour as stored (premultiplied).
float lumaOf(const std::vector<float>& input, int x, int y)
{
    const float* p = &input[(static_cast<size_t>(y) * kInputW + x) * 4];
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
}

// Trail r, raw motion g, luma b, 1; `previous` is last frame's motion field.
Field motionStep(const std::vector<float>& input, const Field& previous, const MotionSettings& s)
{
    Field next(kFieldW, kFieldH);
    const float thr = s.sens * 0.012f + (1.0f - s.sens) * 0.14f;
    for (int y = 0; y < kFieldH; ++y) {
        for (int x = 0; x < kFieldW; ++x) {
            // The four taps sit on the input texels (2x, 2y) .. (2x + 1, 2y + 1).
            const float lc = 0.25f *
                (lumaOf(input, 2 * x, 2 * y) + lumaOf(input, 2 * x + 1, 2 * y) + lumaOf(input, 2 * x, 2 * y + 1) +
                 lumaOf(input, 2 * x + 1, 2 * y + 1));
            const Vec4 p = previous.at(x, y);
            const float raw = smoothstep(thr, thr * 2.5f + 0.02f, std::fabs(lc - p.z)) * s.warm;
            const float nb = 0.25f *
                (previous.at(x + 1, y).x + previous.at(x - 1, y).x + previous.at(x, y + 1).x + previous.at(x, y - 1).x);
            const float hist = std::max(raw, (p.x + (nb - p.x) * 0.5f) * s.decay);
            next.at(x, y) = {hist, raw, lc, 1.0f};
        }
    }
    return next;
}

// [SECTION] CPU side: the body physics step

struct PhysicsState {
    Field phys{kFieldW, kFieldH};   // body velocity rg, displacement ba
    Field spring{kFieldW, kFieldH}; // spring velocity rg, the signal's g and a of the frame that wrote it
};

struct PhysicsSettings {
    float dt;
    float warm;
    float inertia;
};

float signalOf(const Vec4& f) { return 0.75f * f.y + 0.25f * f.w; }

// Lucas-Kanade flow over the 5 x 5 window around uv, regularised and cleaned.
void measureFlow(const Field& mask, const Field& spring, float u, float v, float dt, float flow[2], float* trace)
{
    const float ex = 1.0f / kFieldW, ey = 1.0f / kFieldH;
    double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            const float qx = u + i * ex * 1.5f, qy = v + j * ey * 1.5f;
            const float gx = (signalOf(mask.sample(qx + ex, qy)) - signalOf(mask.sample(qx - ex, qy))) / (2.0f * ex);
            const float gy = (signalOf(mask.sample(qx, qy + ey)) - signalOf(mask.sample(qx, qy - ey))) / (2.0f * ey);
            const Vec4 before = spring.sample(qx, qy);
            const float t = (signalOf(mask.sample(qx, qy)) - (0.75f * before.z + 0.25f * before.w)) / dt;
            const float w = std::exp(-static_cast<float>(i * i + j * j) * 0.25f);
            sxx += gx * gx * w;
            sxy += gx * gy * w;
            syy += gy * gy * w;
            sxt += gx * t * w;
            syt += gy * t * w;
        }
    }
    const double tr = sxx + syy;
    const double lambda = 0.02 * tr + 1e-3;
    const double det = std::max((sxx + lambda) * (syy + lambda) - sxy * sxy, 1e-6);
    float vx = static_cast<float>(-((syy + lambda) * sxt - sxy * syt) / det);
    float vy = static_cast<float>(-((sxx + lambda) * syt - sxy * sxt) / det);
    vx = std::clamp(vx, -4.0f, 4.0f);
    vy = std::clamp(vy, -4.0f, 4.0f);
    const float noise = smoothstep(0.03f, 0.09f, std::hypot(vx, vy));
    flow[0] = vx * noise;
    flow[1] = vy * noise;
    *trace = static_cast<float>(tr);
}

PhysicsState physicsStep(const Field& mask, const PhysicsState& before, const PhysicsSettings& s)
{
    constexpr float kStiffness = 101.0f, kDampingRatio = 0.35f, kDrive = 3.0f;
    const float ex = 1.0f / kFieldW, ey = 1.0f / kFieldH;
    const float damping = 2.0f * kDampingRatio * std::sqrt(kStiffness);
    PhysicsState next;
    for (int y = 0; y < kFieldH; ++y) {
        for (int x = 0; x < kFieldW; ++x) {
            const float u = (x + 0.5f) / kFieldW, v = (y + 0.5f) / kFieldH;
            const Vec4 f = mask.at(x, y), p = before.phys.at(x, y), sp = before.spring.at(x, y);
            float flow[2], trace = 0.0f;
            measureFlow(mask, before.spring, u, v, s.dt, flow, &trace);
            const float confidence = smoothstep(20.0f, 200.0f, trace) * s.warm;

            // Neighbours 2.5 texels away in eight directions, weighted by the soft mask.
            float nx = 0, ny = 0, nw = 0;
            for (int k = 0; k < 8; ++k) {
                const float a = 6.2831853f * k / 8.0f;
                const float qx = u + std::cos(a) * ex * 2.5f, qy = v + std::sin(a) * ey * 2.5f;
                const float m = 0.3f + mask.sample(qx, qy).y;
                const Vec4 q = before.phys.sample(qx, qy);
                nx += m * q.x;
                ny += m * q.y;
                nw += m;
            }
            const float inside = smoothstep(0.3f, 0.7f, f.y);
            const float keep = std::exp(-s.dt * (4.0f + (1.5f - 4.0f) * inside));
            float vel[2], drive[2], springVel[2], disp[2];
            const float neighbour[2] = {nx / nw, ny / nw}, previousVel[2] = {p.x, p.y};
            const float previousDisp[2] = {p.z, p.w}, previousSpring[2] = {sp.x, sp.y};
            for (int c = 0; c < 2; ++c) {
                const float kept = (neighbour[c] + (previousVel[c] - neighbour[c]) * 0.35f) * keep;
                vel[c] = (kept + (flow[c] - kept) * confidence * 0.6f) * s.warm;
                drive[c] = std::clamp((vel[c] - previousVel[c]) / s.dt, -6.0f, 6.0f);
                springVel[c] = previousSpring[c] +
                    (-kStiffness * previousDisp[c] - damping * previousSpring[c] - drive[c] * kDrive * s.inertia) *
                        s.dt;
                disp[c] = std::clamp(previousDisp[c] + springVel[c] * s.dt, -0.08f, 0.08f);
            }
            next.phys.at(x, y) = {vel[0], vel[1], disp[0] * s.warm, disp[1] * s.warm};
            next.spring.at(x, y) = {springVel[0] * s.warm, springVel[1] * s.warm, f.y, f.w};
        }
    }
    return next;
}

// [SECTION] The frame side

// Draws the mask, motion and physics fields side by side, texel for texel.
constexpr char kFieldProbeBody[] = R"glsl(// no generic inertia
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int which = p.x / 480;
    ivec2 t = ivec2(p.x - which * 480, p.y);
    if (which == 0) fragColor = texelFetch(maskField, t, 0);
    else if (which == 1) fragColor = texelFetch(motionField, t, 0);
    else fragColor = texelFetch(physField, t, 0);
}
)glsl";

// A soft disc centred at field texel (cx, cy), radius r texels, premultiplied: alpha
// falls over six texels at the outline; inside, a brightness pattern for the flow and
// the luma to follow. The background is transparent black. Float texels: an 8-bit
// input is filtered with 8-bit weights, which would blur the taps' exact positions.
std::vector<float> discPicture(float cx, float cy, float r)
{
    std::vector<float> texels(static_cast<size_t>(kInputW) * kInputH * 4);
    for (int y = 0; y < kInputH; ++y) {
        for (int x = 0; x < kInputW; ++x) {
            const float fx = (x + 0.5f) / 2.0f - cx, fy = (y + 0.5f) / 2.0f - cy; // in field texels
            const float alpha = std::clamp((r - std::hypot(fx, fy)) / 6.0f + 0.5f, 0.0f, 1.0f);
            const float shade = 0.55f + 0.35f * std::sin(fx * 0.45f) * std::cos(fy * 0.6f);
            float* p = &texels[(static_cast<size_t>(y) * kInputW + x) * 4];
            p[0] = p[1] = p[2] = shade * alpha;
            p[3] = alpha;
        }
    }
    return texels;
}

// The host's input 0 as an RGBA32F texture.
class FloatInput {
public:
    explicit FloatInput(const std::vector<float>& texels)
    {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kInputW, kInputH, 0, GL_RGBA, GL_FLOAT, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~FloatInput() { glDeleteTextures(1, &mTexture); }
    FloatInput(const FloatInput&) = delete;
    FloatInput& operator=(const FloatInput&) = delete;
    FFGLTextureStruct Record() const { return {kInputW, kInputH, kInputW, kInputH, mTexture}; }

private:
    GLuint mTexture = 0;
};

struct FrameFields {
    Field mask{kFieldW, kFieldH};
    Field motion{kFieldW, kFieldH};
    Field physics{kFieldW, kFieldH};
    Field spring{kFieldW, kFieldH};
};

// A field-sized RGBA16F texture as floats.
void readTexture(GLuint texture, Field& field)
{
    std::vector<float> texels(static_cast<size_t>(kFieldW) * kFieldH * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int y = 0; y < kFieldH; ++y) {
        for (int x = 0; x < kFieldW; ++x) {
            const float* p = &texels[(static_cast<size_t>(y) * kFieldW + x) * 4];
            field.at(x, y) = {p[0], p[1], p[2], p[3]};
        }
    }
}

FrameFields splitFields(const std::vector<float>& pixels)
{
    FrameFields f;
    Field* fields[3] = {&f.mask, &f.motion, &f.physics};
    for (int which = 0; which < 3; ++which) {
        for (int y = 0; y < kFieldH; ++y) {
            for (int x = 0; x < kFieldW; ++x) {
                const float* p = &pixels[(static_cast<size_t>(y) * 3 * kFieldW + which * kFieldW + x) * 4];
                fields[which]->at(x, y) = {p[0], p[1], p[2], p[3]};
            }
        }
    }
    return f;
}

// Every channel of every texel of the GPU's field against the formulas' values. The GPU
// stores an RGBA16F value: 11 significant bits, rounded to nearest or (llvmpipe) toward
// zero, so it may be one step of 2^-11 off; two steps relative cover that. The absolute
// 1e-4 covers values near zero and the float rounding of the inputs that steep formulas
// amplify (the motion band's smoothstep has a slope of up to 13). Reports the worst texel.
void expectSameField(const Field& gpu, const Field& cpu, const char* what, int frame)
{
    constexpr float kRelative = 1.0f / 1024.0f, kAbsolute = 1e-4f;
    int count = 0, worstX = 0, worstY = 0, worstChannel = 0;
    float worst = 0.0f, worstGpu = 0.0f, worstCpu = 0.0f;
    for (int y = 0; y < kFieldH; ++y) {
        for (int x = 0; x < kFieldW; ++x) {
            const Vec4 g = gpu.at(x, y), c = cpu.at(x, y);
            const float gs[4] = {g.x, g.y, g.z, g.w}, cs[4] = {c.x, c.y, c.z, c.w};
            for (int ch = 0; ch < 4; ++ch) {
                const float excess = std::fabs(gs[ch] - cs[ch]) - (kAbsolute + kRelative * std::fabs(cs[ch]));
                if (excess <= 0.0f) continue;
                ++count;
                if (!(excess <= worst)) {
                    worst = excess;
                    worstX = x, worstY = y, worstChannel = ch, worstGpu = gs[ch], worstCpu = cs[ch];
                }
            }
        }
    }
    EXPECT_EQ(count, 0) << what << " field, frame " << frame << ": " << count << " values off, the worst at texel ("
                        << worstX << ", " << worstY << ") channel " << worstChannel << ": GPU " << worstGpu
                        << ", formulas " << worstCpu;
}

class FieldFormulas : public LinkedPluginTest {
protected:
    void SetUp() override
    {
        LinkedPluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ProbeConfig config;
        config.body = kFieldProbeBody;
        probe = std::make_unique<ProbeRegistration>(*host, config);
        fx = Instantiate(kFieldW, kFieldH);
        ASSERT_NE(fx, nullptr);
        // No input stabilisation: the motion pass reads the host's picture itself.
        ASSERT_EQ(host->SetParameter(fx, "Edge_Smooth", 0.0f), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Motion_Sens", kSens), FF_SUCCESS);
        ASSERT_EQ(host->SetParameter(fx, "Motion_Decay", kDecay), FF_SUCCESS);
    }
    void TearDown() override
    {
        LinkedPluginTest::TearDown();
        probe.reset();
    }

    // The disc's path: still for four frames, then right by 1.2 texels and up by 0.4
    // per frame for ten, then still again; its edge touches the top of the field.
    static float discX(int frame) { return 150.0f + 1.2f * std::clamp(frame - 4, 0, 10); }
    static float discY(int frame) { return 30.0f + 0.4f * std::clamp(frame - 4, 0, 10); }

    FrameFields Frame(int index, std::vector<float>& picture)
    {
        picture = discPicture(discX(index), discY(index), 12.0f);
        FloatInput input(picture);
        host->SetTime(fx, 1.0 + index * kFrameStep);
        HostFramebuffer output(3 * kFieldW, kFieldH, true);
        EXPECT_EQ(host->Process(fx, input.Record(), output), FF_SUCCESS);
        FrameFields fields = splitFields(output.ReadFloat());
        readTexture(AsProbe(fx)->NewestSpring(), fields.spring);
        return fields;
    }

    static constexpr float kSens = 0.6f;
    static constexpr float kDecay = 0.92f;
    static constexpr int kFrames = 18;
    std::unique_ptr<ProbeRegistration> probe;
    void* fx = nullptr;
};

// The frame interval every frame of the sequence measures, and the motion pass's
// fading from the previous frame's interval, as the frame computes them.
float frameInterval() { return static_cast<float>(kFrameStep); }
float trailDecay(float decay)
{
    return static_cast<float>(std::pow(static_cast<double>(decay), 60.0 * frameInterval()));
}

TEST_F(FieldFormulas, MotionFieldFollowsItsFormulas)
{
    Field previous(kFieldW, kFieldH); // cleared at creation
    int moving = 0, inBand = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<float> picture;
        const FrameFields now = Frame(frame, picture);
        const float warm = frame < 2 ? 0.0f : 1.0f; // two warm-up frames after creation
        const Field expected = motionStep(picture, previous, {kSens, trailDecay(kDecay), warm});
        expectSameField(now.motion, expected, "motion", frame);
        for (int y = 0; y < kFieldH; ++y) {
            for (int x = 0; x < kFieldW; ++x) {
                moving += expected.at(x, y).y > 0.0f;
                inBand += expected.at(x, y).y > 0.05f && expected.at(x, y).y < 0.95f;
            }
        }
        previous = now.motion;
    }
    EXPECT_GT(moving, 1000) << "the disc moves";
    EXPECT_GT(inBand, 1000) << "raw motion inside its band, not only 0 and 1";
}

TEST_F(FieldFormulas, PhysicsFieldFollowsItsFormulas)
{
    PhysicsState previous; // both pairs cleared at creation
    float largestVelocity = 0.0f, largestDisplacement = 0.0f;
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<float> picture;
        const FrameFields now = Frame(frame, picture);
        const float warm = frame < 2 ? 0.0f : 1.0f;
        const PhysicsState expected = physicsStep(now.mask, previous, {frameInterval(), warm, 1.0f});
        expectSameField(now.physics, expected.phys, "physics", frame);
        expectSameField(now.spring, expected.spring, "spring", frame);
        for (int y = 0; y < kFieldH; ++y) {
            for (int x = 0; x < kFieldW; ++x) {
                const Vec4 p = expected.phys.at(x, y);
                largestVelocity = std::max({largestVelocity, std::fabs(p.x), std::fabs(p.y)});
                largestDisplacement = std::max({largestDisplacement, std::fabs(p.z), std::fabs(p.w)});
            }
        }
        previous.phys = now.physics;
        previous.spring = now.spring;
    }
    EXPECT_GT(largestVelocity, 0.3f) << "the disc's motion is measured";
    EXPECT_GT(largestDisplacement, 0.03f) << "and drives the spring";
}

} // namespace
