/*
 * Turns a string of bytes into a bounded sequence of plugMain calls, as a host with two GL
 * contexts might make them, and reports the first broken rule as text. PrepareHarness builds the
 * contexts once and gives each an anchor instance and a baseline of its GL objects. For an input,
 * RunHostCalls lets a Run draw steps, handles and contexts from Bytes, while Checked compares
 * error flag, framebuffer bindings and viewport around the calls. TearDown then deletes the
 * remaining instances and compares contexts and process-wide caches with the state recorded at
 * setup.
 */
#include "FuzzHarness.h"

#include "EglContext.h"
#include "LiveGlObjects.h"
#include "ffgl/ContextRelease.h"
#include "ffgl/EntryPoint.h"
#include "ffgl/ProgramCache.h"
#include "fx/SharedTargetPool.h"

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace fuzzhost {
namespace {

using testsupport::EglContext;
using testsupport::LiveObjects;

// Doubles as the index for "no context current", see Use. UseMostly and InputName reach the other
// context as 1 - index, which works for exactly two.
constexpr int kContexts = 2;
// A fifth instance pushes out the oldest, see Instantiate.
constexpr size_t kMaxInstances = 4;
// Limits steps, not plugMain calls: a step can make two calls, and TearDown adds its own.
constexpr size_t kMaxCalls = 48;
// A refused FF_INSTANTIATE_GL answers FF_FAIL in the union's pointer member, so the failure value
// is compared as a pointer. Null is a different answer and counts as a problem.
void* const kInstantiateFailure = reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL));

// [SECTION] Reading the input

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) { }
    bool Empty() const { return mPos >= mSize; }
    // Zeros follow the end, so a step begun on the last byte still completes and Go stops before
    // the next. The order of reads gives an input its meaning: a read added or moved makes a kept
    // input replay as other calls.
    uint8_t U8() { return mPos < mSize ? mData[mPos++] : 0; }
    // First byte highest: 00 00 10 00 reads as 4096.
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
        return v;
    }
    // Spends one byte, or none for n = 0, so the result stays under 256 however large n is.
    uint32_t Below(uint32_t n) { return n ? U8() % n : 0; }
    void Fill(void* out, size_t n)
    {
        auto* bytes = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < n; ++i) bytes[i] = U8();
    }

    // The first byte picks the source: under 128 a table entry (14 gives NaN), under 200 a step of
    // 1/32 between -2 and 5.96875, else four raw bytes taken as the bit pattern. An exhausted
    // input gives 0.
    float Float()
    {
        static const float kValues[] = {0.0f,
                                        -0.0f,
                                        1.0f,
                                        -1.0f,
                                        0.5f,
                                        2.75f,
                                        7.0f,
                                        11.0f,
                                        1e-30f,
                                        1e-45f,
                                        1e6f,
                                        -1e6f,
                                        3.4e38f,
                                        -3.4e38f,
                                        std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity()};
        const uint8_t how = U8();
        if (how < 128) return kValues[how % (sizeof(kValues) / sizeof(kValues[0]))];
        if (how < 200) return static_cast<float>(U8()) / 32.0f - 2.0f;
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Same scheme as Float: ten listed values, then eighths from 0 to 31.875, then 64 raw bits.
    // 4095.9 and 4096.1 lie on either side of the demonstration clock's wrap.
    double Double()
    {
        static const double kValues[] = {0.0,
                                         1.0,
                                         -1.0,
                                         1e300,
                                         -1e300,
                                         4095.9,
                                         4096.1,
                                         1e-300,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity()};
        const uint8_t how = U8();
        if (how < 160) return kValues[how % (sizeof(kValues) / sizeof(kValues[0]))];
        if (how < 230) return static_cast<double>(U8()) / 8.0;
        uint64_t bits = (static_cast<uint64_t>(U32()) << 32) | U32();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Mostly shapes whose analysis field stays at its 16 smallest rows (quick frames);
    // else small, extreme or raw.
    FFGLViewportStruct Viewport()
    {
        static const uint32_t kSides[] = {0, 1, 2, 16, 300, 546, 547, 1080, 16384, 16385, 32768, 32769, 0xFFFFFFFFu};
        constexpr size_t kSideCount = sizeof(kSides) / sizeof(kSides[0]);
        const uint8_t how = U8() % 16;
        // Even widths from 32 to 542 with a thirtieth as height: byte 224 gives 480 x 16, the
        // anchor's shape, and byte 0 gives 32 x 1.
        if (how < 11) {
            const uint32_t width = 32 + 2u * U8();
            return {0, 0, width, std::max(1u, width / 30)};
        }
        // A braced list is evaluated left to right, so the four bytes keep a fixed meaning. Sides
        // reach 69 and may be 0.
        if (how < 13) return {U8() % 4u, U8() % 4u, U8() % 70u, U8() % 70u};
        if (how < 15) return {0, 0, kSides[U8() % kSideCount], kSides[U8() % kSideCount]};
        return {U32(), U32(), U32(), U32()};
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// [SECTION] The host: two unshared contexts, each with its framebuffer and a 3D texture

struct HostContext {
    EglContext context;
    // `colour` backs `framebuffer`, is the input of the anchor's frame, and is the foreign name
    // InputName tries from the other context.
    GLuint framebuffer = 0, colour = 0, volume = 0;
    // Scanned with the anchor alive and right after FF_DEINITIALISE, the same point at which
    // TearDown scans again.
    LiveObjects baseline;
    void* anchor = nullptr; // keeps the programs linked between inputs
};

struct Harness {
    std::array<HostContext, kContexts> contexts;
    Counts counts;
    bool trace = std::getenv("VIVOR_FUZZ_TRACE") != nullptr; // every call to standard error
    // Counts taken with both anchors alive; TearDown expects these numbers back, not zero.
    size_t programEntries = 0;
    size_t pooledTargets = 0;
    // Empty after a successful setup, else the reason, which later inputs are given again.
    std::string error;
};

FFMixed call(uint32_t code, FFMixed input, void* instance) { return plugMain(code, input, instance); }

FFMixed pointerArg(const void* p)
{
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

FFMixed valueArg(uint32_t v)
{
    FFMixed m;
    // Clears the whole pointer first: the number fills only four bytes, and the rest of a 64-bit
    // pointer would stay indeterminate.
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}

// Needs the context current, and unbinds what it makes, so the objects are reached later by their
// stored names only.
bool makeHostObjects(HostContext& h)
{
    glGenTextures(1, &h.colour);
    glBindTexture(GL_TEXTURE_2D, h.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &h.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, h.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h.colour, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenTextures(1, &h.volume);
    glBindTexture(GL_TEXTURE_3D, h.volume);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    return glGetError() == GL_NO_ERROR;
}

// An instance in the context that renders once with the reveal, at 50 % and with the
// debris layer (Motion_Mode, Render_Scale, Material), so that the programs a frame
// links are held between inputs (the debris render's other shapes link on demand).
void* makeAnchor(HostContext& h)
{
    FFGLViewportStruct viewport{0, 0, 480, 16};
    void* instance = call(FF_INSTANTIATE_GL, pointerArg(&viewport), nullptr).PointerValue;
    // Refusal and a null answer both become null, which PrepareHarness reports as a missing
    // anchor.
    if (!instance || instance == kInstantiateFailure) return nullptr;
    for (auto [index, value] : {std::pair<uint32_t, float>{7, 1.0f}, {21, 3.0f}, {15, 2.0f}}) {
        SetParameterStruct set{};
        set.ParameterNumber = index;
        float v = value;
        // The record carries the float as a bit pattern in its integer member, so it is copied,
        // not converted: 1.0f travels as 0x3F800000.
        std::memcpy(&set.NewParameterValue.UIntValue, &v, sizeof(v));
        call(FF_SET_PARAMETER, pointerArg(&set), instance);
    }
    FFGLTextureStruct texture{64, 64, 64, 64, h.colour};
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct process{1, inputs, h.framebuffer};
    glBindFramebuffer(GL_FRAMEBUFFER, h.framebuffer);
    glViewport(0, 0, 64, 64);
    call(FF_PROCESS_OPENGL, pointerArg(&process), instance);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return instance;
}

// Made on first use and never deleted, so no destructor touches the contexts during static
// destruction at exit.
Harness& harness()
{
    static auto* h = new Harness();
    return *h;
}

// Codes whose input is a pointer to a record (the rest take a number or nothing).
bool takesPointer(uint32_t code)
{
    switch (code) {
    case FF_SET_PARAMETER:
    case FF_PROCESS_OPENGL:
    case FF_INSTANTIATE_GL:
    case FF_SET_TIME:
    case FF_RESIZE:
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PARAMETER_ELEMENT_VALUE:
    case FF_SET_BEATINFO:
    case FF_SET_HOSTINFO:
    case FF_GET_RANGE:
    case FF_GET_PARAMETER_GROUP:
    case FF_GET_PARAMETER_DISPLAY_NAME:
    case FF_GET_PARAM_EVENTS:
    case FF_GET_THUMBNAIL:
        return true;
    default:
        return false;
    }
}

// [SECTION] One input

struct Instance {
    void* handle;
    // The context it was made in, or the one drawn for it when none was current; TearDown deletes
    // it there.
    int context;
};

// The run of one input. mLive and mStale follow the module's answers, so a later answer can be
// judged by what the handle was at that moment.
class Run {
public:
    explicit Run(Harness& h, Bytes& bytes) : mHarness(h), mBytes(bytes) { }

    // Returns the first problem, or an empty string. The step limit can end the loop with input
    // left over, and an empty input goes straight to TearDown.
    std::string Go()
    {
        for (size_t n = 0; n < kMaxCalls && !mBytes.Empty() && mProblem.empty(); ++n) Step();
        if (mProblem.empty()) TearDown();
        return mProblem;
    }

private:
    // Makes context `which` (or none, for kContexts) current.
    void Use(int which)
    {
        // Checked, Process and InputName read this to know whether GL may be called at all.
        mCurrent = which;
        if (which < kContexts)
            mHarness.contexts[static_cast<size_t>(which)].context.makeCurrent();
        else
            EglContext::releaseCurrent();
    }

    // Any context, the given one five times out of eight.
    void UseMostly(int which)
    {
        const uint32_t pick = mBytes.Below(8);
        // Picks 0 to 4 and 6 keep `which`, 5 takes the other context and 7 leaves none current.
        Use(pick < 5 ? which : pick == 5 ? 1 - which : pick == 6 ? which : kContexts);
    }

    // Around every call: no error before (the harness's own), none after, and the
    // framebuffer bindings and viewport as the host had them.
    FFMixed Checked(uint32_t code, FFMixed input, void* instance, const char* what)
    {
        // Two bindings, then the viewport: its query writes x, y, width and height from index 2
        // on.
        GLint before[6] = {}, after[6] = {};
        const bool gl = mCurrent < kContexts;
        if (gl) {
            // Reading the error also clears it, so one found after the call is not left over from
            // the harness.
            if (glGetError() != GL_NO_ERROR) Fail("the harness left a GL error before ", what);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &before[0]);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &before[1]);
            glGetIntegerv(GL_VIEWPORT, &before[2]);
        }
        const FFMixed answer = call(code, input, instance);
        mHarness.counts.calls += 1;
        if (mHarness.trace)
            std::fprintf(stderr, "  %-14s code %u instance %p context %d -> %#x\n", what, code, instance, mCurrent,
                         answer.UIntValue);
        // Counts rendered frames only; refused ones appear in `calls` alone.
        if (code == FF_PROCESS_OPENGL && answer.UIntValue == FF_SUCCESS) mHarness.counts.frames += 1;
        if (gl) {
            const GLenum error = glGetError();
            if (error != GL_NO_ERROR) Fail("GL error " + std::to_string(error) + " left by ", what);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &after[0]);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &after[1]);
            glGetIntegerv(GL_VIEWPORT, &after[2]);
            if (std::memcmp(before, after, sizeof(before)) != 0) Fail("framebuffer or viewport changed by ", what);
        }
        return answer;
    }

    void Fail(const std::string& problem, const char* what)
    {
        // The first problem wins. The code shown is the byte that chose the step, not the plugMain
        // function code: 26 means a Process step, as 26 % 12 = 2. During TearDown it is still the
        // last step's byte.
        if (mProblem.empty()) mProblem = problem + what + " (code " + std::to_string(mCode) + ")";
    }

    // A live instance, a stale one, null, or an address that never was one.
    void* AnyHandle()
    {
        // Picks 0 to 9 take a live handle, 10 and 11 a stale one, 12 and 13 null, 14 and 15 the
        // address of mRecord. Empty lists pass their picks on: with nothing live, 0 to 11 try the
        // stale handles, and without those give null. With three live instances, pick 7 takes
        // entry 1.
        const uint32_t pick = mBytes.Below(16);
        if (pick < 10 && !mLive.empty()) return mLive[pick % mLive.size()].handle;
        if (pick < 12 && !mStale.empty()) return mStale[pick % mStale.size()];
        if (pick < 14) return nullptr;
        return mRecord.data();
    }

    int ContextOf(void* handle) const
    {
        for (const Instance& i : mLive)
            if (i.handle == handle) return i.context;
        // A handle that is not live has no context; 0 merely gives UseMostly a starting point.
        return 0;
    }

    void Step()
    {
        mCode = mBytes.U8();
        // Out of 12 values, three render, two set parameters, three (9 to 11) send an arbitrary
        // code, and the other kinds have one each.
        switch (mCode % 12) {
        case 0:
            Instantiate(mBytes.Viewport());
            break;
        case 1:
            Deinstantiate(AnyHandle());
            break;
        case 2:
        case 3:
        case 4:
            Process(AnyHandle());
            break;
        case 5:
        case 6:
            SetParameter(AnyHandle());
            break;
        case 7: {
            void* handle = AnyHandle();
            const FFGLViewportStruct viewport = mBytes.Viewport();
            UseMostly(ContextOf(handle));
            Checked(FF_RESIZE, pointerArg(&viewport), handle, "resize");
            break;
        }
        case 8: {
            void* handle = AnyHandle();
            const double time = mBytes.Double();
            SetBeatinfoStruct beat{mBytes.Float(), mBytes.Float()};
            UseMostly(ContextOf(handle));
            Checked(FF_SET_TIME, pointerArg(&time), handle, "set time");
            Checked(FF_SET_BEATINFO, pointerArg(&beat), handle, "beat info");
            break;
        }
        default:
            AnyCode();
            break;
        }
    }

    void Instantiate(FFGLViewportStruct viewport)
    {
        const int context = static_cast<int>(mBytes.Below(kContexts));
        UseMostly(context);
        const FFMixed answer = Checked(FF_INSTANTIATE_GL, pointerArg(&viewport), nullptr, "instantiate");
        // Refusing is allowed for any viewport.
        if (answer.PointerValue == kInstantiateFailure) return;
        if (!answer.PointerValue) return Fail("null instance from ", "instantiate");
        // Without a current context the instance is booked under `context`, so TearDown still has
        // one to make current for it.
        mLive.push_back({answer.PointerValue, mCurrent < kContexts ? mCurrent : context});
        if (mLive.size() > kMaxInstances) Deinstantiate(mLive.front().handle);
    }

    // With `anyContext` false the caller's current context stays, as TearDown needs. The live list
    // decides which answer is due: success for a live handle, FF_FAIL for others, null included.
    // An address reused by a new instance can be in both lists; the live entry counts.
    void Deinstantiate(void* handle, bool anyContext = true)
    {
        if (anyContext) UseMostly(ContextOf(handle));
        const uint32_t result = Checked(FF_DEINSTANTIATE_GL, valueArg(0), handle, "deinstantiate").UIntValue;
        for (auto it = mLive.begin(); it != mLive.end(); ++it) {
            if (it->handle != handle) continue;
            if (result != FF_SUCCESS) Fail("a live instance refused ", "deinstantiate");
            // The handle moves even after a refusal, so TearDown's loop over mLive comes to an
            // end. Erasing invalidates `it`, hence the return.
            mStale.push_back(handle);
            mLive.erase(it);
            return;
        }
        if (result != FF_FAIL) Fail("a dead instance accepted ", "deinstantiate");
    }

    void SetParameter(void* handle)
    {
        SetParameterStruct set{};
        const uint8_t how = mBytes.U8();
        // Mostly 0 to 23. Threads_test.cpp expects 22 parameters, so 22 and 23 try the indices
        // just past the last.
        set.ParameterNumber = how < 230 ? how % 24u : mBytes.U32();
        const float value = mBytes.Float();
        std::memcpy(&set.NewParameterValue.UIntValue, &value, sizeof(value));
        UseMostly(ContextOf(handle));
        Checked(FF_SET_PARAMETER, pointerArg(&set), handle, "set parameter");
    }

    // The input texture's name for this frame: a fresh 2D texture of an odd size, zero,
    // a deleted name, a 3D texture, the other context's texture or any number.
    GLuint InputName(int host, uint32_t& width, uint32_t& height, std::vector<GLuint>& made)
    {
        width = 1 + mBytes.U8() % 67u;
        height = 1 + mBytes.U8() % 67u;
        const uint32_t kind = mBytes.Below(16);
        // Without a current context no texture can be made, so the name is zero or any number.
        if (host >= kContexts) return kind % 2 ? mBytes.U32() : 0;
        if (kind < 10) {
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + kind);
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            // Process deletes these once the call is done.
            made.push_back(texture);
            return texture;
        }
        if (kind == 10) return 0;
        if (kind == 11) {
            GLuint gone = 0;
            glGenTextures(1, &gone);
            // Binding turns the reserved name into a real texture object, so what is returned did
            // exist once.
            glBindTexture(GL_TEXTURE_2D, gone);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDeleteTextures(1, &gone);
            return gone;
        }
        if (kind == 12) return mHarness.contexts[static_cast<size_t>(host)].volume;
        // The contexts share nothing, so this number is either unknown here or names an object of
        // the current context.
        if (kind == 13) return mHarness.contexts[static_cast<size_t>(1 - host)].colour;
        return mBytes.U32();
    }

    void Process(void* handle)
    {
        // The context comes first because InputName makes its texture in the current one.
        UseMostly(ContextOf(handle));
        std::vector<GLuint> made;
        uint32_t width = 0, height = 0;
        FFGLTextureStruct texture{};
        texture.Handle = InputName(mCurrent, width, height, made);
        texture.HardwareWidth = width;
        texture.HardwareHeight = height;
        const uint32_t used = mBytes.Below(8);
        // 0 to 3 use the full texture, 4 half of it (a side of 1 becomes 0), 5 three times its
        // size, 6 and 7 any number.
        texture.Width = used < 4 ? width : used == 4 ? width / 2 : used == 5 ? width * 3 : mBytes.U32();
        texture.Height = used < 4 ? height : used == 4 ? height / 2 : used == 5 ? height * 3 : mBytes.U32();
        if (mBytes.Below(16) == 0) texture.HardwareWidth = mBytes.U32();
        FFGLTextureStruct* inputs[2] = {&texture, &texture};
        const uint32_t shape = mBytes.Below(16);
        // Below 12 is the ordinary single input, 12 has a count of zero, 13 two inputs, 14 any
        // count with a null array, and 15 any count with a null first entry.
        ProcessOpenGLStruct process{shape < 12        ? 1u
                                        : shape == 12 ? 0u
                                        : shape == 13 ? 2u
                                                      : mBytes.U32(),
                                    shape == 14 ? nullptr : inputs, 0};
        if (shape == 15) inputs[0] = nullptr;

        if (mCurrent < kContexts) {
            // The host's framebuffer with a small viewport, or now and then a large one.
            const HostContext& host = mHarness.contexts[static_cast<size_t>(mCurrent)];
            glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
            process.HostFBO = host.framebuffer;
            // One frame in 16 gets sides up to 4096, far beyond the 64 x 64 colour texture; the
            // rest stay within 64.
            const bool large = mBytes.Below(16) == 0;
            const GLsizei w = large ? 1 + static_cast<GLsizei>(mBytes.U32() % 4096u) : 1 + mBytes.U8() % 64;
            const GLsizei h = large ? 1 + static_cast<GLsizei>(mBytes.U32() % 4096u) : 1 + mBytes.U8() % 64;
            glViewport(mBytes.U8() % 8, mBytes.U8() % 8, w, h);
        }
        Checked(FF_PROCESS_OPENGL, pointerArg(mBytes.Below(32) == 0 ? nullptr : &process), handle, "process");
        if (mCurrent < kContexts) {
            // Must follow Checked, which compares the bindings while the host's framebuffer is
            // bound. Textures not deleted here would appear in TearDown as changed objects.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteTextures(static_cast<GLsizei>(made.size()), made.data());
        }
    }

    // Any function code, with a value, no pointer or a record of random contents; the
    // records of codes that write through pointers they hold get valid ones (the string
    // requests, the thumbnail's pixel buffer). A code
    // whose input is a pointer gets no number there: that would be an address no
    // plugin can check.
    void AnyCode()
    {
        const uint8_t how = mBytes.U8();
        const uint32_t code = how < 240 ? how % 64u : mBytes.U32();
        // These three have functions of their own that keep mLive in step or build a full frame
        // record. An instance made by a bare call here would be missing from mLive and outlive the
        // run.
        if (code == FF_INSTANTIATE_GL) return Instantiate(mBytes.Viewport());
        if (code == FF_DEINSTANTIATE_GL) return Deinstantiate(AnyHandle());
        if (code == FF_PROCESS_OPENGL) return Process(AnyHandle());
        void* handle = AnyHandle();
        // Takes 256 bytes. If fewer remain, the rest is zeros, the values read below are 0 too,
        // and the run ends after this step.
        mBytes.Fill(mRecord.data(), mRecord.size());
        char text[32];
        // The size runs from 0 to 32 and so never exceeds `text`; one request in four has no
        // buffer.
        GetStringStruct request{mBytes.U8() % 24u, {mBytes.Below(4) ? text : nullptr, mBytes.U8() % 33u}};
        FFMixed input = valueArg(mBytes.U8() < 200 ? mBytes.U8() % 24u : mBytes.U32());
        const uint32_t argument = mBytes.Below(4);
        // The thumbnail's pixels go to the buffer the record holds, which a host allocates
        // at the size the record announces: a null one, or one of that size.
        GetThumbnailStruct thumbnail{};
        std::vector<unsigned char> pixels;
        if (code == FF_GET_THUMBNAIL && argument) {
            thumbnail.width = mBytes.U8();
            thumbnail.height = mBytes.U8();
            if (mBytes.Below(2)) {
                // The extra byte keeps data() usable when a side is 0: 64 x 0 still allocates one
                // byte. The largest, 255 x 255, takes 260101.
                pixels.resize(size_t{thumbnail.width} * thumbnail.height * 4 + 1);
                thumbnail.rgbaPixelBuffer = pixels.data();
            }
        }
        if (code == FF_GET_PARAMETER_GROUP || code == FF_GET_PARAMETER_DISPLAY_NAME) {
            if (argument) input = pointerArg(&request);
        } else if (code == FF_GET_THUMBNAIL && argument) {
            input = pointerArg(&thumbnail);
        } else if (argument == 1 || (argument == 3 && takesPointer(code))) {
            input = pointerArg(mRecord.data());
        } else if (argument == 2 || takesPointer(code)) {
            input = pointerArg(nullptr);
        }
        UseMostly(ContextOf(handle));
        const FFMixed answer = Checked(code, input, handle, "a call");
        ReadAnswer(code, answer);
    }

    // Pointers the module hands back must be readable.
    void ReadAnswer(uint32_t code, FFMixed answer)
    {
        const auto* p = static_cast<const char*>(answer.PointerValue);
        if (!p || answer.PointerValue == kInstantiateFailure) return;
        // Volatile, so the compiler cannot drop reads whose sum nobody uses; an unreadable pointer
        // then faults here. Other codes' answers are not followed.
        volatile size_t sum = 0;
        if (code == FF_GET_PARAMETER_NAME || code == FF_GET_PARAMETER_ELEMENT_NAME ||
            code == FF_GET_PARAMETER_DISPLAY) {
            sum = sum + strnlen(p, 64);
        } else if (code == FF_GET_INFO) {
            for (size_t i = 0; i < sizeof(PluginInfoStruct); ++i) sum = sum + static_cast<uint8_t>(p[i]);
        }
    }

    // Every instance goes, in its own context; then each context gets the call that
    // releases what was kept for it, and must hold what it held before.
    void TearDown()
    {
        // Deinstantiate removes the entry from mLive, which is what moves this loop on.
        while (!mLive.empty()) {
            const Instance instance = mLive.back();
            Use(instance.context);
            Deinstantiate(instance.handle, false);
        }
        // Runs after all instances are gone, since their objects would otherwise count as changes.
        // The scan sees only the current context, so each one is visited.
        for (int c = 0; c < kContexts; ++c) {
            Use(c);
            Checked(FF_DEINITIALISE, valueArg(0), nullptr, "deinitialise");
            const LiveObjects now = LiveObjects::Scan();
            const std::string changed = testsupport::DifferingKinds(mHarness.contexts[static_cast<size_t>(c)].baseline,
                                                                    now);
            if (!changed.empty()) Fail("objects of context " + std::to_string(c) + " changed: " + changed, " in all");
        }
        // These counts span both contexts, so they are compared only after both have had their
        // FF_DEINITIALISE.
        if (ffglex::KeptNameCount() != 0) Fail("names still kept for a context", " after teardown");
        if (ffglex::ProgramCache::Instance().EntryCount() != mHarness.programEntries)
            Fail("program cache entries left", " after teardown");
        if (fx::SharedTargetPoolSize() != mHarness.pooledTargets) Fail("pooled targets left", " after teardown");
        Use(0);
    }

    Harness& mHarness;
    Bytes& mBytes;
    std::vector<Instance> mLive;
    // Only grows; a handle stays listed even when its address is live again.
    std::vector<void*> mStale;
    // Aligned for records that hold pointers or doubles. Its address also serves AnyHandle as a
    // handle that was never an instance.
    alignas(8) std::array<uint8_t, 256> mRecord{};
    // Matches context 0, which PrepareHarness and TearDown leave current.
    int mCurrent = 0;
    uint32_t mCode = 0;
    std::string mProblem;
};

} // namespace

std::string PrepareHarness()
{
    Harness& h = harness();
    // Setup is tried once: after a failure, later calls return the same error instead of building
    // on half-made contexts.
    static bool tried = false;
    if (tried) return h.error;
    tried = true;
    for (HostContext& c : h.contexts) {
        // The context must be current before the entry points are loaded and the objects made.
        if (!c.context.create() || !c.context.makeCurrent()) return h.error = "no headless GL context";
        if (!testsupport::loadGlEntryPoints()) return h.error = "GL entry points not loaded";
        if (!makeHostObjects(c)) return h.error = "host objects not made";
        c.anchor = makeAnchor(c);
        if (!c.anchor) return h.error = "no anchor instance";
        // Releases what can go while the anchor lives, so the baseline is taken in the state
        // TearDown will bring about again.
        call(FF_DEINITIALISE, valueArg(0), nullptr);
        c.baseline = LiveObjects::Scan();
    }
    // Read after the loop, so that what both anchors hold is included.
    h.programEntries = ffglex::ProgramCache::Instance().EntryCount();
    h.pooledTargets = fx::SharedTargetPoolSize();
    h.contexts[0].context.makeCurrent();
    return h.error;
}

// Totals since the process began. Only calls through Checked count, so the anchors' setup is left
// out.
Counts RunCounts() { return harness().counts; }

// An empty result means that no rule was broken. The "harness: " prefix tells a failed setup from
// a problem in the module.
std::string RunHostCalls(const uint8_t* data, size_t size)
{
    const std::string error = PrepareHarness();
    if (!error.empty()) return "harness: " + error;
    // Points into `data` without copying it, and Run keeps a reference to this reader, so both
    // must last until Go returns.
    Bytes bytes(data, size);
    Run run(harness(), bytes);
    return run.Go();
}

} // namespace fuzzhost
