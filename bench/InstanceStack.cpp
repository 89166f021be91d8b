// Instances stacked as a host stacks layers: 1, 4 and 8 instances of the effect, each
// processing 1920 x 1080 frames of the built-in clip in one context. Prints the time of a
// frame of all instances against N times one instance's, the texture memory the
// instances hold (each texture's size from its level 0), the programs alive in the
// context, and the time from instantiate to the first finished frame for the first
// instance of a context (it compiles the programs) and for a second one (it must
// compile nothing).
//
//   instance_stack [--frames N] [--size WxH] [--debris]
#include "EglContext.h"
#include "LiveGlObjects.h"
#include "SyntheticClip.h"
#include "TestHost.h"
#include "ffgl/EntryPoint.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process (llvmpipe's threads included), in ms: on a software
// renderer the work itself, much less moved by other load on the machine than wall time.
double ProcessCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Bytes of a 2D texture's level 0, from its size and the bits of its channels.
long long TextureBytes(GLuint texture)
{
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0, bits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    for (GLenum channel : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE,
                           GL_TEXTURE_DEPTH_SIZE}) {
        GLint b = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &b);
        bits += b;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    glGetError(); // a texture of another target answers an error here; it counts 0
    return static_cast<long long>(width) * height * bits / 8;
}

long long TextureMemory(const std::set<GLuint>& textures, const std::set<GLuint>& leaveOut)
{
    long long bytes = 0;
    for (GLuint t : textures)
        if (!leaveOut.count(t)) bytes += TextureBytes(t);
    return bytes;
}

struct Options {
    int frames = 4;
    int width = 1920, height = 1080;
    bool debris = false;
};

class Stack {
public:
    explicit Stack(const Options& options) : mOptions(options)
    {
        mClip.width = options.width;
        mClip.height = options.height;
    }

    int Run()
    {
        if (!mContext.create() || !mContext.makeCurrent() || !loadGlEntryPoints()) {
            std::fprintf(stderr, "instance_stack: no headless GL context\n");
            return 2;
        }
        mInput = HostTexture::Rgba8(mClip.width, mClip.height, mClip.Frame(0).data());
        mOutput = std::make_unique<HostFramebuffer>(mOptions.width, mOptions.height);
        mHostTextures = LiveObjects::Scan().textures;
        mHost.Initialise();

        std::printf("instance_stack: %d x %d, %d timed frames after 2 of warm-up, debris %s\n", mOptions.width,
                    mOptions.height, mOptions.frames, mOptions.debris ? "on (Person, Fragment)" : "off");

        // The first instance of the context compiles; the second finds everything made.
        const size_t programsBefore = LiveObjects::Scan().programs.size();
        const double firstMs = FirstFrame();
        const size_t programsAfterFirst = LiveObjects::Scan().programs.size();
        const double secondMs = FirstFrame();
        const size_t programsAfterSecond = LiveObjects::Scan().programs.size();
        std::printf("instantiate to first finished frame: first instance %.1f ms (programs %zu -> %zu), "
                    "second %.1f ms (programs %zu -> %zu)\n",
                    firstMs, programsBefore, programsAfterFirst, secondMs, programsAfterFirst, programsAfterSecond);
        if (programsAfterSecond != programsAfterFirst) {
            ++mFaults;
            std::fprintf(stderr, "instance_stack: the second instance made programs of its own\n");
        }
        for (void* fx : mInstances) mHost.Deinstantiate(fx);
        mInstances.clear();

        std::printf("%9s %10s %10s %7s %10s %10s %7s %14s %14s %9s\n", "instances", "wall ms", "N x one", "ratio",
                    "CPU ms", "N x one", "ratio", "textures (MB)", "per inst. (MB)", "programs");
        double oneMs = 0.0, oneCpu = 0.0;
        long long oneBytes = 0;
        for (int count : {1, 4, 8}) {
            while (static_cast<int>(mInstances.size()) < count) Add();
            for (int warm = 0; warm < 2; ++warm) FrameOfAll();
            glFinish();
            const Clock::time_point start = Clock::now();
            const double cpuStart = ProcessCpuMilliseconds();
            for (int f = 0; f < mOptions.frames; ++f) FrameOfAll();
            glFinish();
            const double ms = MillisecondsSince(start) / mOptions.frames;
            const double cpu = (ProcessCpuMilliseconds() - cpuStart) / mOptions.frames;
            const LiveObjects live = LiveObjects::Scan();
            const long long bytes = TextureMemory(live.textures, mHostTextures);
            if (count == 1) {
                oneMs = ms;
                oneCpu = cpu;
                oneBytes = bytes;
            }
            const double perInstance =
                count == 1 ? bytes / 1048576.0 : (bytes - oneBytes) / 1048576.0 / static_cast<double>(count - 1);
            std::printf("%9d %10.1f %10.1f %7.3f %10.1f %10.1f %7.3f %14.1f %14.1f %9zu\n", count, ms, oneMs * count,
                        ms / (oneMs * count), cpu, oneCpu * count, cpu / (oneCpu * count), bytes / 1048576.0,
                        perInstance, live.programs.size());
        }
        std::printf("per instance: for 1, all the instance's textures with the shared ones; for 4 and 8, what each "
                    "instance beyond the first adds\n");
        for (void* fx : mInstances) mHost.Deinstantiate(fx);
        mInstances.clear();
        mOutput.reset();
        mInput = HostTexture();
        mHost.Deinitialise();
        return mFaults ? 1 : 0;
    }

private:
    void* Add()
    {
        void* fx = mHost.Instantiate(static_cast<uint32_t>(mOptions.width), static_cast<uint32_t>(mOptions.height));
        if (!fx) {
            ++mFaults;
            std::fprintf(stderr, "instance_stack: instantiate refused\n");
            return nullptr;
        }
        if (mOptions.debris) {
            mHost.SetParameter(fx, "Scope", 1.0f);
            mHost.SetParameter(fx, "Material", 2.0f);
            mHost.SetParameter(fx, "Debris", 1.0f);
        }
        mInstances.push_back(fx);
        return fx;
    }

    double FirstFrame()
    {
        glFinish();
        const Clock::time_point start = Clock::now();
        void* fx = Add();
        if (fx) Process(fx);
        glFinish();
        return MillisecondsSince(start);
    }

    void Process(void* fx)
    {
        mHost.SetTime(fx, mFrame / 60.0);
        if (mHost.Process(fx, mInput, *mOutput) != FF_SUCCESS) {
            ++mFaults;
            std::fprintf(stderr, "instance_stack: frame refused\n");
        }
    }

    // Every instance processes the same new clip frame, as layers of one composition.
    void FrameOfAll()
    {
        ++mFrame;
        mInput.Upload(mClip.Frame(mFrame).data());
        for (void* fx : mInstances) Process(fx);
    }

    Options mOptions;
    EglContext mContext;
    SyntheticClip mClip;
    HostTexture mInput;
    std::unique_ptr<HostFramebuffer> mOutput;
    std::set<GLuint> mHostTextures;
    Host mHost{&plugMain};
    std::vector<void*> mInstances;
    int mFrame = 0;
    int mFaults = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (hasValue && !std::strcmp(argv[i], "--frames")) {
            options.frames = std::max(1, std::atoi(argv[++i]));
        } else if (hasValue && !std::strcmp(argv[i], "--size") &&
                   std::sscanf(argv[i + 1], "%dx%d", &options.width, &options.height) == 2 && options.width > 0 &&
                   options.height > 0 && options.width <= 8192 && options.height <= 8192) {
            ++i;
        } else if (!std::strcmp(argv[i], "--debris")) {
            options.debris = true;
        } else {
            std::fprintf(stderr, "instance_stack: bad option %s\nusage: instance_stack [--frames N] [--size WxH] "
                                 "[--debris]\n", argv[i]);
            return 2;
        }
    }
    Stack stack(options);
    return stack.Run();
}
