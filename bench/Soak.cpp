// Soak: thousands of frames through plugMain as a busy host makes them. Every frame
// changes parameters at random (within and far beyond their reported ranges, the
// debris materials included), now and then an output is resized, an instance is made
// or deleted; the input alternates between two sizes; two unshared contexts take turns.
// After every frame: no GL error, the host's framebuffer and viewport as they were, and
// every texel of the float output finite and premultiplied. Live GL objects and the
// resident memory are sampled along the way; at the end every instance goes and both
// contexts must hold what they held before. Prints its figures; exits 1 on any fault.
//
//   soak [--frames N] [--seed S] [--sample-every N] [--frame-clock] [--strips] [--reference N]
//
// --sample-every samples every N frames (default: a twentieth of the run) and prints the
// mean frame time of each block; --frame-clock drives the instances' clock by the frame
// count at 60 frames a second, so a run of 216,000 frames is an hour of show time;
// --strips draws only 30:1 strips, whose frames cost least. --reference N keeps one more
// instance for the whole run, with fixed parameters (the debris layer on), and at every
// sample times N frames of it over the same frames of the clip: the same work each time,
// so its time shows drift that the random mix of the blocks would hide. Its first 30
// frames at each sample are timed apart, so that a cost paid once after the random blocks
// (a driver cache filled again, a target made again) shows apart from the frames' own.
#include "EglContext.h"
#include "LiveGlObjects.h"
#include "SyntheticClip.h"
#include "TestHost.h"
#include "ffgl/EntryPoint.h"
#include "ffgl/qs/EffectClock.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Output shapes a host resizes between, strips to square; small, so that thousands of
// frames take minutes on a software renderer (the analysis field has 48 to 480 rows).
using Shapes = std::array<std::array<int, 2>, 6>;
constexpr Shapes kShapes = {{{240, 24}, {160, 40}, {192, 48}, {120, 40}, {64, 32}, {48, 48}}};
// --strips: outputs of about 30:1, whose analysis field is the smallest (480 x 16), for
// runs of hundreds of thousands of frames.
constexpr Shapes kStrips = {{{240, 8}, {320, 10}, {480, 16}, {160, 5}, {288, 9}, {96, 3}}};
constexpr std::array<std::array<int, 2>, 2> kInputSizes = {{{160, 90}, {123, 67}}};
constexpr int kContexts = 2;
constexpr size_t kMaxInstances = 3;

// Bytes handed out by malloc and not freed (the plugin's and the GL libraries' heap),
// beside the resident size, which also holds the driver's compiled shader code.
long heapKilobytes() { return static_cast<long>(mallinfo2().uordblks / 1024); }

// The instances' clock under --frame-clock: the n-th frame drawn is n / 60 s of show time.
int64_t gClockFrame = 0;
int64_t FrameClockNow() { return gClockFrame * 1000000000LL / 60; }

// CPU time of the process, llvmpipe's threads included, in ms.
double cpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

size_t objectCount(const LiveObjects& o)
{
    return o.programs.size() + o.shaders.size() + o.textures.size() + o.framebuffers.size() + o.vertexArrays.size() +
        o.buffers.size() + o.queries.size();
}

struct Output {
    int width = 0, height = 0;
    std::unique_ptr<HostFramebuffer> framebuffer;
};

struct Live {
    void* handle;
    int context;
    int shape;
};

class Soak {
public:
    Soak(int frames, unsigned seed, int sampleEvery, bool strips, int referenceFrames)
        : mFrames(frames),
          mSampleEvery(sampleEvery > 0 ? sampleEvery : std::max(1, frames / 20)),
          mShapes(strips ? kStrips : kShapes),
          mReferenceFrames(referenceFrames),
          mRandom(seed)
    { }

    int Run()
    {
        for (int c = 0; c < kContexts; ++c) {
            if (!mContexts[c].create() || !mContexts[c].makeCurrent() || !loadGlEntryPoints()) {
                std::fprintf(stderr, "soak: no headless GL context\n");
                return 2;
            }
            mBaseline[c] = LiveObjects::Scan();
            for (size_t i = 0; i < kInputSizes.size(); ++i) {
                mClip.width = kInputSizes[i][0];
                mClip.height = kInputSizes[i][1];
                mInputs[c][i] = HostTexture::Rgba8(mClip.width, mClip.height, mClip.Frame(0).data());
            }
        }
        mHost.Initialise();
        mParameters = mHost.NumParameters();
        for (uint32_t i = 0; i < mParameters; ++i) mNames.push_back(mHost.ParameterName(i));

        if (mReferenceFrames > 0) MakeReference();
        PrintHeader();
        const auto start = std::chrono::steady_clock::now();
        const int warmUp = std::min(std::max(1, mFrames / 10), mSampleEvery);
        mBlockStart = start;
        mBlockCpuStart = cpuMilliseconds();
        for (int frame = 0; frame < mFrames; ++frame) {
            Frame(frame);
            if (frame + 1 == warmUp || (frame + 1) % mSampleEvery == 0 || frame + 1 == mFrames)
                Sample(frame + 1, frame + 1 <= warmUp);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        TearDown();
        return Report(seconds);
    }

private:
    float Value(uint32_t index)
    {
        const Range& r = mRanges[index];
        const float span = std::max(r.maximum - r.minimum, 1.0f);
        switch (mRandom() % 10) {
        case 0:
            return std::uniform_real_distribution<float>(-1e6f, 1e6f)(mRandom);
        case 1:
            return std::uniform_real_distribution<float>(r.minimum - 2 * span, r.maximum + 2 * span)(mRandom);
        default:
            if (r.option) // one of its elements, the last included
                return static_cast<float>(std::uniform_int_distribution<int>(0, static_cast<int>(r.maximum))(mRandom));
            return std::uniform_real_distribution<float>(r.minimum, r.maximum)(mRandom);
        }
    }

    void Use(int c) { mContexts[c].makeCurrent(); }

    void MakeInstance()
    {
        const int context = static_cast<int>(mRandom() % kContexts);
        const int shape = static_cast<int>(mRandom() % mShapes.size());
        Use(context);
        void* handle = mHost.Instantiate(mShapes[shape][0], mShapes[shape][1]);
        if (!handle) return Fault("instantiate refused");
        mLive.push_back({handle, context, shape});
        mMade += 1;
    }

    void DeleteInstance(size_t which)
    {
        const Live gone = mLive[which];
        Use(gone.context);
        if (mHost.Deinstantiate(gone.handle) != FF_SUCCESS) Fault("deinstantiate refused");
        mLive.erase(mLive.begin() + static_cast<long>(which));
        mDeleted += 1;
    }

    void Frame(int frame)
    {
        if (mRanges.empty()) ReadRanges();
        if (mLive.empty() || (mLive.size() < kMaxInstances && mRandom() % 100 == 0)) MakeInstance();
        if (mLive.size() > 1 && mRandom() % 100 == 0) DeleteInstance(mRandom() % mLive.size());
        if (mLive.empty()) return;
        Live& live = mLive[static_cast<size_t>(frame) % mLive.size()];
        Use(live.context);
        if (mRandom() % 50 == 0) {
            live.shape = static_cast<int>(mRandom() % mShapes.size());
            if (mHost.Resize(live.handle, mShapes[live.shape][0], mShapes[live.shape][1]) != FF_SUCCESS)
                Fault("resize refused");
            mResizes += 1;
        }
        // A few parameters each frame, the debris switch and material among them often.
        for (int n = 0; n < 4; ++n) {
            const uint32_t index = mRandom() % 3 == 0 ? mDebrisIndex[mRandom() % 2] : mRandom() % mParameters;
            if (mHost.SetParameter(live.handle, index, Value(index)) != FF_SUCCESS) Fault("set parameter refused");
        }
        mHost.SetTime(live.handle, frame / 60.0);
        mHost.SetBeat(live.handle, 128.0f, std::fmod(frame / 28.125f, 1.0f));

        const auto& size = kInputSizes[static_cast<size_t>(frame / 7) % kInputSizes.size()];
        HostTexture& input = mInputs[live.context][static_cast<size_t>(frame / 7) % kInputSizes.size()];
        mClip.width = size[0];
        mClip.height = size[1];
        input.Upload(mClip.Frame(frame).data());

        Output& out = mOutputs[live.context];
        const int w = mShapes[live.shape][0], h = mShapes[live.shape][1];
        if (out.width != w || out.height != h) {
            out.framebuffer = std::make_unique<HostFramebuffer>(w, h, true);
            out.width = w;
            out.height = h;
        }
        CheckFrame(live.handle, input, *out.framebuffer);
        mFramesDrawn += 1;
        gClockFrame += 1;
    }

    // [SECTION] The reference instance

    // Context 0, the widest strip, the defaults with the debris layer on (Fragment).
    void MakeReference()
    {
        Use(0);
        mReference.handle = mHost.Instantiate(kReferenceWidth, kReferenceHeight);
        if (!mReference.handle) return Fault("instantiate refused (reference)");
        if (mHost.SetParameter(mReference.handle, "Debris", 1.0f) != FF_SUCCESS ||
            mHost.SetParameter(mReference.handle, "Material", 2.0f) != FF_SUCCESS)
            Fault("set parameter refused (reference)");
        mReference.input = HostTexture::Rgba8(kInputSizes[0][0], kInputSizes[0][1], nullptr);
        mReference.output = std::make_unique<HostFramebuffer>(kReferenceWidth, kReferenceHeight, true);
        // Untimed: its targets, the driver's variants, and the state every later sample
        // starts from (the end of the same frames).
        DrawReference(0, kReferencePreRoll + mReferenceFrames);
    }

    // Draws clip frames first to first + count - 1 through the reference; the show clock
    // and host time run on through them.
    void DrawReference(int first, int count)
    {
        Use(0);
        mClip.width = kInputSizes[0][0];
        mClip.height = kInputSizes[0][1];
        for (int i = first; i < first + count; ++i) {
            mReference.input.Upload(mClip.Frame(i).data());
            mHost.SetTime(mReference.handle, static_cast<double>(gClockFrame) / 60.0);
            CheckFrame(mReference.handle, mReference.input, *mReference.output);
            gClockFrame += 1;
        }
    }

    struct ReferenceTimes {
        double preRollMs = 0.0;       // mean wall time of the first frames
        double ms = 0.0, cpuMs = 0.0; // mean wall and CPU time of the timed frames
    };

    ReferenceTimes TimeReference()
    {
        ReferenceTimes times;
        if (!mReference.handle) return times;
        auto start = std::chrono::steady_clock::now();
        DrawReference(0, kReferencePreRoll);
        auto now = std::chrono::steady_clock::now();
        times.preRollMs = 1000.0 * std::chrono::duration<double>(now - start).count() / kReferencePreRoll;
        start = now;
        const double cpuStart = cpuMilliseconds();
        DrawReference(kReferencePreRoll, mReferenceFrames);
        now = std::chrono::steady_clock::now();
        times.ms = 1000.0 * std::chrono::duration<double>(now - start).count() / mReferenceFrames;
        times.cpuMs = (cpuMilliseconds() - cpuStart) / mReferenceFrames;
        return times;
    }

    void CheckFrame(void* instance, const HostTexture& input, const HostFramebuffer& output)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, output.width, output.height);
        if (glGetError() != GL_NO_ERROR) Fault("GL error before the frame");
        if (mHost.ProcessBound(instance, TextureRecord(input), output.framebuffer) != FF_SUCCESS)
            Fault("frame refused");
        if (glGetError() != GL_NO_ERROR) Fault("GL error after the frame");
        GLint draw = 0, read = 0, viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (static_cast<GLuint>(draw) != output.framebuffer || static_cast<GLuint>(read) != output.framebuffer ||
            viewport[0] != 0 || viewport[1] != 0 || viewport[2] != output.width || viewport[3] != output.height)
            Fault("framebuffer or viewport changed");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        const std::vector<float> pixels = output.ReadFloat();
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const float a = pixels[i + 3];
            bool ok = std::isfinite(a) && a >= 0.0f && a <= 1.0f;
            for (size_t c = 0; c < 3; ++c) {
                const float v = pixels[i + c];
                ok = ok && std::isfinite(v) && v >= 0.0f && v <= a + 1e-5f;
            }
            if (!ok) {
                mBadTexels += 1;
                if (mBadTexels == 1)
                    std::fprintf(stderr, "soak: texel %zu of frame %llu: %g %g %g %g\n", i / 4, mFramesDrawn,
                                 static_cast<double>(pixels[i]), static_cast<double>(pixels[i + 1]),
                                 static_cast<double>(pixels[i + 2]), static_cast<double>(a));
            }
        }
    }

    void ReadRanges()
    {
        for (uint32_t i = 0; i < mParameters; ++i) {
            GetRangeStruct range{i, {0.0f, 1.0f}};
            const bool option = mHost.CallValue(FF_GET_PARAMETER_TYPE, i) == FF_TYPE_OPTION;
            if (option) {
                // An option's value is its element's index.
                const uint32_t count = mHost.CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, i);
                range.range = {0.0f, static_cast<float>(count > 0 && count != FF_FAIL ? count - 1 : 0)};
            } else if (mHost.CallPointer(FF_GET_RANGE, &range) != FF_SUCCESS) {
                Fault("no range for parameter " + mNames[i]);
            }
            mRanges.push_back({range.range.min, range.range.max, option});
        }
        mDebrisIndex[0] = static_cast<uint32_t>(std::max(0, mHost.ParameterIndex("Debris")));
        mDebrisIndex[1] = static_cast<uint32_t>(std::max(0, mHost.ParameterIndex("Material")));
    }

    // Objects in the context the current instance lives in, and the resident memory.
    void Sample(int frame, bool warmUp)
    {
        size_t objects = 0;
        for (int c = 0; c < kContexts; ++c) {
            Use(c);
            objects += objectCount(LiveObjects::Scan());
        }
        const auto now = std::chrono::steady_clock::now();
        const int frames = std::max(frame - mBlockFirstFrame, 1);
        const double meanMs = 1000.0 * std::chrono::duration<double>(now - mBlockStart).count() / frames;
        const double cpuMs = (cpuMilliseconds() - mBlockCpuStart) / frames;
        const size_t instances = mLive.size() + (mReference.handle ? 1 : 0);
        const long resident = residentKilobytes(), heap = heapKilobytes();
        const ReferenceTimes reference = TimeReference();
        mSamples.push_back({frame, objects, instances, resident, heap, meanMs, cpuMs, reference, warmUp});
        PrintRow(mSamples.back());
        mBlockFirstFrame = frame;
        // The scan and the reference's frames above are not the block's time.
        mBlockStart = std::chrono::steady_clock::now();
        mBlockCpuStart = cpuMilliseconds();
    }

    void TearDown()
    {
        while (!mLive.empty()) DeleteInstance(mLive.size() - 1);
        if (mReference.handle) {
            Use(0);
            if (mHost.Deinstantiate(mReference.handle) != FF_SUCCESS) Fault("deinstantiate refused (reference)");
            mReference = Reference();
        }
        for (int c = 0; c < kContexts; ++c) {
            Use(c);
            mOutputs[c].framebuffer.reset();
            for (HostTexture& input : mInputs[c]) input = HostTexture();
            mHost.Deinitialise(); // releases what was kept for this context
            const std::string changed = DifferingKinds(mBaseline[c], LiveObjects::Scan());
            if (!changed.empty()) Fault("context " + std::to_string(c) + " objects changed: " + changed);
        }
    }

    struct Checkpoint {
        int frame;
        size_t objects;
        size_t instances;
        long resident;
        long heap;
        double meanMs;            // mean time of the frames since the sample before
        double cpuMs;             // the same in CPU time of the process
        ReferenceTimes reference; // when there is one
        bool warmUp;
    };

    // The table's rows as they are sampled, so that a long run shows its progress.
    void PrintHeader() const
    {
        std::printf("%8s %10s %10s %12s %12s %14s %14s", "frame", "instances", "GL objects", "resident kB", "heap kB",
                    "mean frame ms", "CPU ms/frame");
        if (mReferenceFrames > 0) std::printf(" %14s %14s %14s", "ref first 30", "reference ms", "reference CPU");
        std::printf("\n");
        std::fflush(stdout);
    }

    void PrintRow(const Checkpoint& s) const
    {
        std::printf("%8d %10zu %10zu %12ld %12ld %14.3f %14.3f", s.frame, s.instances, s.objects, s.resident, s.heap,
                    s.meanMs, s.cpuMs);
        if (mReferenceFrames > 0)
            std::printf(" %14.3f %14.3f %14.3f", s.reference.preRollMs, s.reference.ms, s.reference.cpuMs);
        std::printf("%s\n", s.warmUp ? "  (warm-up)" : "");
        std::fflush(stdout);
    }

    int Report(double seconds)
    {
        std::printf("soak: %llu frames in %.1f s (%.1f frames/s), %llu instances made, %llu deleted, %llu resizes\n",
                    mFramesDrawn, seconds, mFramesDrawn / std::max(seconds, 1e-9), mMade, mDeleted, mResizes);
        const Checkpoint* warm = nullptr;
        for (const auto& s : mSamples)
            if (s.warmUp) warm = &s;
        if (warm && !mSamples.empty()) {
            const Checkpoint& last = mSamples.back();
            std::printf("after warm-up -> end: resident %+ld kB, heap %+ld kB\n", last.resident - warm->resident,
                        last.heap - warm->heap);
        }
        std::printf("faults: %llu, texels not valid premultiplied colour: %llu\n", mFaults, mBadTexels);
        if (!mFirstFault.empty()) std::printf("first fault: %s\n", mFirstFault.c_str());
        return mFaults || mBadTexels ? 1 : 0;
    }

    void Fault(const std::string& what)
    {
        if (mFaults++ == 0) mFirstFault = what + " (frame " + std::to_string(mFramesDrawn) + ")";
    }

    int mFrames;
    int mSampleEvery;
    const Shapes& mShapes;
    int mReferenceFrames;
    static constexpr int kReferenceWidth = 480, kReferenceHeight = 16, kReferencePreRoll = 30;
    struct Reference {
        void* handle = nullptr;
        HostTexture input;
        std::unique_ptr<HostFramebuffer> output;
    } mReference;
    int mBlockFirstFrame = 0;
    std::chrono::steady_clock::time_point mBlockStart;
    double mBlockCpuStart = 0.0;
    std::mt19937 mRandom;
    EglContext mContexts[kContexts];
    LiveObjects mBaseline[kContexts];
    HostTexture mInputs[kContexts][kInputSizes.size()];
    Output mOutputs[kContexts];
    SyntheticClip mClip;
    Host mHost{&plugMain};
    uint32_t mParameters = 0;
    std::vector<std::string> mNames;
    struct Range {
        float minimum, maximum;
        bool option;
    };
    std::vector<Range> mRanges;
    uint32_t mDebrisIndex[2] = {0, 0};
    std::vector<Live> mLive;
    std::vector<Checkpoint> mSamples;
    unsigned long long mFramesDrawn = 0, mMade = 0, mDeleted = 0, mResizes = 0, mFaults = 0, mBadTexels = 0;
    std::string mFirstFault;
};

} // namespace

int main(int argc, char** argv)
{
    int frames = 3000;
    int sampleEvery = 0;
    bool strips = false;
    int referenceFrames = 0;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frame-clock")) {
            ffglqs::SetMonotonicSource(&FrameClockNow);
        } else if (!std::strcmp(argv[i], "--strips")) {
            strips = true;
        } else if (hasValue && !std::strcmp(argv[i], "--frames")) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (hasValue && !std::strcmp(argv[i], "--seed")) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (hasValue && !std::strcmp(argv[i], "--sample-every")) {
            sampleEvery = std::max(1, std::atoi(argv[++i]));
        } else if (hasValue && !std::strcmp(argv[i], "--reference")) {
            referenceFrames = std::clamp(std::atoi(argv[++i]), 0, 100000);
        } else {
            std::fprintf(stderr,
                         "soak: unknown option %s\nusage: soak [--frames N] [--seed S] [--sample-every N] "
                         "[--frame-clock] [--strips] [--reference N]\n",
                         argv[i]);
            return 2;
        }
    }
    Soak soak(frames, seed, sampleEvery, strips, referenceFrames);
    return soak.Run();
}
