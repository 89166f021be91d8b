// The module's exported entry point: dispatches every FFGL function code to the
// plugin information, the prototype's parameter table or a live instance.
// Nothing a host passes can crash the module: pointers and indices are checked, live
// instances are known by address, and no exception leaves plugMain. The module's own
// state (the prototype, the live instances) is locked: hosts ask for information and
// parameter names from other threads than the one that renders.
#include "ffgl/EntryPoint.h"

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "ffgl/ContextRelease.h"
#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// [SECTION] Module state

std::atomic<FFGLLogCallback> sLogCallback{nullptr}; // stored for the host, never called

// The prototype and the live instances, each with the context it was made in. Held
// under the lock only while they are looked up or changed; instance calls themselves
// run unlocked on the host's rendering thread.
struct ModuleState {
    std::mutex mutex;
    CFFGLPlugin* prototype = nullptr;
    std::map<CFFGLPlugin*, void*> live;
};

ModuleState& module()
{
    static auto* state = new ModuleState(); // never destroyed: no call can meet it gone
    return *state;
}

// Viewports beyond this are no real output; refusing them keeps every size the frame
// derives from them inside int range.
constexpr uint32_t kMaxViewportSide = 32768;

FFMixed result(uint32_t value)
{
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}

FFMixed pointer(const void* p)
{
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

FFMixed floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return result(bits);
}

float floatFrom(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

FFMixed instantiateFailure()
{
    FFMixed m;
    m.PointerValue = reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL));
    return m;
}

CFFGLPlugin* createInstance()
{
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    if (!info || !info->GetFactoryMethod()) return nullptr;
    CFFGLPlugin* instance = nullptr;
    if (info->GetFactoryMethod()(&instance) != FF_SUCCESS) return nullptr;
    return instance;
}

// The prototype, which answers parameter-information calls, with the module lock held
// for as long as this object lives: made on first need, once, by whichever thread asks
// first, and never deleted by a deinitialise on another thread while it answers.
class LockedPrototype {
public:
    LockedPrototype() : mLock(module().mutex)
    {
        if (!module().prototype) module().prototype = createInstance();
    }
    explicit operator bool() const { return module().prototype != nullptr; }
    CFFGLPlugin* operator->() const { return module().prototype; }

private:
    std::unique_lock<std::mutex> mLock;
};

// The live instance `handle` names (null when it is none) and the context it was made in.
CFFGLPlugin* liveInstance(void* handle, void*& context)
{
    context = nullptr;
    if (!handle) return nullptr;
    auto* instance = static_cast<CFFGLPlugin*>(handle);
    ModuleState& state = module();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.live.find(instance);
    if (it == state.live.end()) return nullptr;
    context = it->second;
    return instance;
}

// An empty output has no aspect to draw at, and sides beyond the limit are no real
// output; refusing both keeps every size the frame derives in range.
bool isSaneViewport(const FFGLViewportStruct* viewport)
{
    return viewport && viewport->width > 0 && viewport->height > 0 && viewport->width <= kMaxViewportSide &&
        viewport->height <= kMaxViewportSide && viewport->x <= kMaxViewportSide && viewport->y <= kMaxViewportSide;
}

// Writes at most maxToWrite characters, without a terminator.
FFResult writeString(GetStringStruct* request, const std::string* text)
{
    if (!request || !text || !request->stringBuffer.address) return FF_FAIL;
    const size_t n = std::min<size_t>(text->size(), request->stringBuffer.maxToWrite);
    std::memcpy(request->stringBuffer.address, text->data(), n);
    return FF_SUCCESS;
}

// [SECTION] Instance lifetime

FFMixed instantiate(const FFGLViewportStruct* viewport)
{
    if (!isSaneViewport(viewport)) return instantiateFailure();
    std::unique_ptr<CFFGLPlugin> instance(createInstance());
    if (!instance) return instantiateFailure();
    {
        const LockedPrototype proto;
        if (!proto) return instantiateFailure();
        for (unsigned i = 0; i < proto->GetNumParams(); ++i) {
            float value = 0.0f;
            if (!proto->GetParamDefault(i, value) || instance->SetFloatParameter(i, value) != FF_SUCCESS)
                return instantiateFailure();
        }
    }
    if (!platform::LoadGLEntryPoints()) return instantiateFailure();
    try {
        if (instance->InitGL(viewport) != FF_SUCCESS) return instantiateFailure();
    } catch (...) {
        instance->DeInitGL(); // release what the half-done initialisation made
        throw;
    }

    CFFGLPlugin* live = instance.release();
    ModuleState& state = module();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.live.emplace(live, platform::CurrentGLContext());
    return pointer(live);
}

// Takes the instance out of the live set; true when it was there. `lastOfContext` and
// `lastOfAll` say whether no other live instance was made in its context, or at all.
bool retire(CFFGLPlugin* instance, void*& context, bool& lastOfContext, bool& lastOfAll)
{
    ModuleState& state = module();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.live.find(instance);
    if (it == state.live.end()) return false;
    context = it->second;
    state.live.erase(it);
    lastOfContext = std::none_of(state.live.begin(), state.live.end(),
                                 [context](const auto& entry) { return entry.second == context; });
    lastOfAll = state.live.empty();
    return true;
}

FFResult deinstantiate(CFFGLPlugin* instance)
{
    void* context = nullptr;
    bool lastOfContext = false, lastOfAll = false;
    if (!retire(instance, context, lastOfContext, lastOfAll)) return FF_FAIL; // another thread was first
    if (instance->connected) {
        instance->Disconnect();
        instance->connected = false;
    }
    instance->DeInitGL();
    if (lastOfContext) instance->ReleaseContextResources(lastOfAll ? nullptr : context);
    delete instance;
    return FF_SUCCESS;
}

FFResult processOpenGL(CFFGLPlugin* instance, ProcessOpenGLStruct* processGL)
{
    if (!processGL) return FF_FAIL;
    if (!instance->connected) {
        instance->Connect();
        instance->connected = true;
    }
    return instance->ProcessOpenGL(processGL);
}

// [SECTION] Handlers, one per function code (or group of codes answered alike)

// One call of plugMain: its code, its argument, and the live instance it names (null
// when the handle is not one).
struct Call {
    uint32_t code;
    FFMixed input;
    CFFGLPlugin* instance;
    void* context; // the instance's: current when it was made

    uint32_t index() const { return input.UIntValue; }
    template <class T>
    T* argument() const
    {
        return static_cast<T*>(input.PointerValue);
    }
};

FFMixed getInfo(const Call&)
{
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    return info ? pointer(info->GetPluginInfo()) : result(FF_FAIL);
}

FFMixed getExtendedInfo(const Call&)
{
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    return info ? pointer(info->GetPluginExtendedInfo()) : result(FF_FAIL);
}

// Thumbnail, in two calls: with a null buffer the size is written and the call succeeds;
// then the host passes a buffer of that size for the pixels. A buffer announced at another
// size is refused (its extent is unknown), as is every call when there is no picture,
// which writes 0 x 0.
FFMixed getThumbnail(const Call& call)
{
    auto* request = call.argument<GetThumbnailStruct>();
    if (!request) return result(FF_FAIL);
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    const PluginThumbnail picture = info ? info->GetThumbnail() : PluginThumbnail{};
    if (!picture.rgba || picture.width == 0 || picture.height == 0) {
        request->width = 0;
        request->height = 0;
        return result(FF_FAIL);
    }
    if (!request->rgbaPixelBuffer) {
        request->width = picture.width;
        request->height = picture.height;
        return result(FF_SUCCESS);
    }
    if (request->width != picture.width || request->height != picture.height) return result(FF_FAIL);
    std::memcpy(request->rgbaPixelBuffer, picture.rgba, size_t{picture.width} * picture.height * 4);
    return result(FF_SUCCESS);
}

FFMixed initialise(const Call&) { return result(LockedPrototype() ? FF_SUCCESS : FF_FAIL); }

FFMixed deinitialise(const Call&)
{
    CFFGLPlugin* proto = nullptr;
    {
        ModuleState& state = module();
        std::lock_guard<std::mutex> lock(state.mutex);
        std::swap(proto, state.prototype);
    }
    delete proto;
    return result(FF_SUCCESS);
}

FFMixed getPluginCaps(const Call& call)
{
    const LockedPrototype proto;
    if (!proto) return result(FF_FAIL);
    switch (call.index()) {
    case FF_CAP_SET_TIME:
        return result(proto->GetTimeSupported() ? FF_TRUE : FF_FALSE);
    case FF_CAP_MINIMUM_INPUT_FRAMES:
        return result(proto->GetMinInputs());
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
        return result(proto->GetMaxInputs());
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
        return result(proto->GetTopLeftTextureOrientation() ? FF_TRUE : FF_FALSE);
    default:
        return result(FF_FALSE);
    }
}

// [SECTION] Parameter information, from the prototype's table

FFMixed getNumParameters(const Call&)
{
    const LockedPrototype proto;
    return result(proto ? proto->GetNumParams() : FF_FAIL);
}

FFMixed getParameterName(const Call& call)
{
    const LockedPrototype proto;
    return pointer(proto ? proto->GetParamName(call.index()) : nullptr);
}

FFMixed getParameterDefault(const Call& call)
{
    const LockedPrototype proto;
    float value = 0.0f;
    return proto && proto->GetParamDefault(call.index(), value) ? floatBits(value) : result(FF_FAIL);
}

FFMixed getParameterType(const Call& call)
{
    const LockedPrototype proto;
    return result(proto ? proto->GetParamType(call.index()) : FF_FAIL);
}

FFMixed getNumParameterElements(const Call& call)
{
    const LockedPrototype proto;
    unsigned count = 0;
    return result(proto && proto->GetNumParamElements(call.index(), count) ? count : FF_FAIL);
}

// Usage 0 (standard) and visibility 1 for every parameter there is.
FFMixed getParameterUsageOrVisibility(const Call& call)
{
    const LockedPrototype proto;
    if (!proto || !proto->IsValidParam(call.index())) return result(FF_FAIL);
    return result(call.code == FF_GET_PARAM_VISIBILITY ? 1u : 0u);
}

FFMixed getParameterElementName(const Call& call)
{
    auto* request = call.argument<GetParameterElementNameStruct>();
    const LockedPrototype proto;
    if (!request || !proto) return pointer(nullptr);
    return pointer(proto->GetParamElementName(request->ParameterNumber, request->ElementNumber));
}

FFMixed getParameterElementValue(const Call& call)
{
    auto* request = call.argument<GetParameterElementValueStruct>();
    const LockedPrototype proto;
    float value = 0.0f;
    if (!request || !proto || !proto->GetParamElementValue(request->ParameterNumber, request->ElementNumber, value))
        return result(FF_FAIL);
    return floatBits(value);
}

FFMixed getRange(const Call& call)
{
    auto* request = call.argument<GetRangeStruct>();
    const LockedPrototype proto;
    RangeStruct range{};
    if (!request || !proto || !proto->GetParamRange(request->parameterNumber, range)) return result(FF_FAIL);
    request->range = range;
    return result(FF_SUCCESS);
}

FFMixed getParameterGroup(const Call& call)
{
    auto* request = call.argument<GetStringStruct>();
    const LockedPrototype proto;
    if (!request || !proto) return result(FF_FAIL);
    return result(writeString(request, proto->GetParamGroup(request->parameterNumber)));
}

FFMixed getParameterDisplayName(const Call& call)
{
    auto* request = call.argument<GetStringStruct>();
    if (!call.instance || !request) return result(FF_FAIL);
    return result(writeString(request, call.instance->GetParamDisplayName(request->parameterNumber)));
}

FFMixed noPointer(const Call&) { return pointer(nullptr); }
FFMixed zero(const Call&) { return result(0); }
FFMixed fail(const Call&) { return result(FF_FAIL); }

FFMixed getParamEvents(const Call& call)
{
    auto* request = call.argument<GetParamEventsStruct>();
    if (!request) return result(FF_FAIL);
    request->numEvents = 0;
    return result(FF_SUCCESS);
}

// [SECTION] Instance lifetime and calls on a live instance

FFMixed instantiateCall(const Call& call) { return instantiate(call.argument<const FFGLViewportStruct>()); }

FFMixed deinstantiateCall(const Call& call) { return result(call.instance ? deinstantiate(call.instance) : FF_FAIL); }

FFMixed processOpenGLCall(const Call& call)
{
    // Its targets and programs are names of its own context: in another one (or none)
    // every bind would fail, or hit somebody else's objects.
    if (!call.instance || call.context != platform::CurrentGLContext()) return result(FF_FAIL);
    return result(processOpenGL(call.instance, call.argument<ProcessOpenGLStruct>()));
}

FFMixed setParameter(const Call& call)
{
    auto* request = call.argument<const SetParameterStruct>();
    if (!call.instance || !request) return result(FF_FAIL);
    const float value = floatFrom(request->NewParameterValue.UIntValue);
    if (!std::isfinite(value)) return result(FF_FAIL);
    return result(call.instance->SetFloatParameter(request->ParameterNumber, value));
}

FFMixed getParameter(const Call& call)
{
    if (!call.instance || !call.instance->IsValidParam(call.index())) return result(FF_FAIL);
    return floatBits(call.instance->GetFloatParameter(call.index()));
}

FFMixed getParameterDisplay(const Call& call)
{
    if (!call.instance) return result(FF_FAIL);
    const char* text = call.instance->GetParameterDisplay(call.index());
    return text ? pointer(text) : result(FF_FAIL);
}

FFMixed getInputStatus(const Call& call)
{
    return result(call.instance ? call.instance->GetInputStatus(call.index()) : FF_FAIL);
}

FFMixed setTime(const Call& call)
{
    auto* time = call.argument<const double>();
    if (!call.instance || !time || !std::isfinite(*time)) return result(FF_FAIL);
    return result(call.instance->SetTime(*time));
}

FFMixed setBeatInfo(const Call& call)
{
    auto* beat = call.argument<const SetBeatinfoStruct>();
    if (!call.instance || !beat || !std::isfinite(beat->bpm) || !std::isfinite(beat->barPhase)) return result(FF_FAIL);
    return result(call.instance->SetBeatInfo(beat->bpm, beat->barPhase));
}

FFMixed setHostInfo(const Call& call)
{
    auto* host = call.argument<const SetHostinfoStruct>();
    if (!call.instance || !host) return result(FF_FAIL);
    return result(call.instance->SetHostInfo(host->name, host->version));
}

FFMixed setSampleRate(const Call& call)
{
    return result(call.instance ? call.instance->SetSampleRate(call.index()) : FF_FAIL);
}

FFMixed connect(const Call& call)
{
    if (!call.instance) return result(FF_FAIL);
    call.instance->connected = true;
    return result(call.instance->Connect());
}

FFMixed disconnect(const Call& call)
{
    if (!call.instance) return result(FF_FAIL);
    call.instance->connected = false;
    return result(call.instance->Disconnect());
}

FFMixed resize(const Call& call)
{
    auto* viewport = call.argument<const FFGLViewportStruct>();
    if (!call.instance || !isSaneViewport(viewport)) return result(FF_FAIL);
    return result(call.instance->Resize(viewport));
}

// [SECTION] Dispatcher

struct Route {
    uint32_t code;
    FFMixed (*handler)(const Call&);
};

// Codes not listed (element setters, capabilities to enable, separator
// indices, unknown codes) fail.
constexpr Route kRoutes[] = {
    {FF_GET_INFO, getInfo},
    {FF_GET_EXTENDED_INFO, getExtendedInfo},
    {FF_GET_THUMBNAIL, getThumbnail},
    {FF_INITIALISE_V2, initialise},
    {FF_DEINITIALISE, deinitialise},
    {FF_GET_PLUGIN_CAPS, getPluginCaps},
    {FF_GET_NUM_PARAMETERS, getNumParameters},
    {FF_GET_PARAMETER_NAME, getParameterName},
    {FF_GET_PARAMETER_DEFAULT, getParameterDefault},
    {FF_GET_PARAMETER_TYPE, getParameterType},
    {FF_GET_NUM_PARAMETER_ELEMENTS, getNumParameterElements},
    {FF_GET_PARAMETER_USAGE, getParameterUsageOrVisibility},
    {FF_GET_PARAM_VISIBILITY, getParameterUsageOrVisibility},
    {FF_GET_PARAMETER_ELEMENT_NAME, getParameterElementName},
    {FF_GET_PARAMETER_ELEMENT_VALUE, getParameterElementValue},
    {FF_GET_RANGE, getRange},
    {FF_GET_PARAMETER_GROUP, getParameterGroup},
    {FF_GET_PARAMETER_DISPLAY_NAME, getParameterDisplayName},
    {FF_GET_PLUGIN_SHORT_NAME, noPointer},
    {FF_GET_FILE_PARAMETER_EXTENSION, noPointer},
    {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, zero},
    {FF_GET_NUM_PARAM_OPTION_SEPARATORS, zero},
    {FF_GET_PARAM_EVENTS, getParamEvents},
    {FF_INSTANTIATE_GL, instantiateCall},
    {FF_DEINSTANTIATE_GL, deinstantiateCall},
    {FF_PROCESS_OPENGL, processOpenGLCall},
    {FF_SET_PARAMETER, setParameter},
    {FF_GET_PARAMETER, getParameter},
    {FF_GET_PARAMETER_DISPLAY, getParameterDisplay},
    {FF_GET_INPUT_STATUS, getInputStatus},
    {FF_SET_TIME, setTime},
    {FF_SET_BEATINFO, setBeatInfo},
    {FF_SET_HOSTINFO, setHostInfo},
    {FF_SET_SAMPLERATE, setSampleRate},
    {FF_CONNECT, connect},
    {FF_DISCONNECT, disconnect},
    {FF_RESIZE, resize},
};

// Calls that may find the host's context current: the moment to delete what earlier
// calls had to keep for it (released while another context was current).
bool releasesKeptNames(uint32_t code)
{
    return code == FF_INSTANTIATE_GL || code == FF_DEINSTANTIATE_GL || code == FF_PROCESS_OPENGL ||
        code == FF_DEINITIALISE;
}

FFMixed dispatch(uint32_t code, FFMixed input, void* handle)
{
    if (releasesKeptNames(code)) ffglex::ReleaseKeptForCurrentContext();
    void* context = nullptr;
    CFFGLPlugin* instance = liveInstance(handle, context);
    const Call call{code, input, instance, context};
    for (const Route& route : kRoutes)
        if (route.code == code) return route.handler(call);
    return fail(call);
}

bool returnsPointer(uint32_t code)
{
    switch (code) {
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PLUGIN_SHORT_NAME:
    case FF_GET_FILE_PARAMETER_EXTENSION:
        return true;
    default:
        return false;
    }
}

} // namespace

FFMixed FFGL_CALL plugMain(uint32_t code, FFMixed input, void* instance)
{
    try {
        return dispatch(code, input, instance);
    } catch (...) {
        if (code == FF_INSTANTIATE_GL) return instantiateFailure();
        return returnsPointer(code) ? pointer(nullptr) : result(FF_FAIL);
    }
}

void FFGL_CALL SetLogCallback(FFGLLogCallback logCallback) { sLogCallback = logCallback; }
