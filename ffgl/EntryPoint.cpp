// The module's exported entry point: dispatches every FFGL function code to the
// plugin information, the prototype's parameter table or a live instance.
// Nothing a host passes can crash the module: pointers and indices are checked, live
// instances are known by address, and no exception leaves plugMain.
#include "ffgl/EntryPoint.h"

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace {

// [SECTION] Module state

FFGLLogCallback sLogCallback = nullptr; // stored for the host, never called
CFFGLPlugin* sPrototype = nullptr;
std::set<CFFGLPlugin*>& liveInstances()
{
    static std::set<CFFGLPlugin*> instances;
    return instances;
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

// The prototype answers parameter-information calls; made on first need.
CFFGLPlugin* prototype()
{
    if (!sPrototype) sPrototype = createInstance();
    return sPrototype;
}

CFFGLPlugin* liveInstance(void* handle)
{
    auto* instance = static_cast<CFFGLPlugin*>(handle);
    return handle && liveInstances().count(instance) ? instance : nullptr;
}

bool isSaneViewport(const FFGLViewportStruct* viewport)
{
    return viewport && viewport->width <= kMaxViewportSide && viewport->height <= kMaxViewportSide &&
        viewport->x <= kMaxViewportSide && viewport->y <= kMaxViewportSide;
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
    CFFGLPlugin* proto = prototype();
    if (!proto) return instantiateFailure();

    std::unique_ptr<CFFGLPlugin> instance(createInstance());
    if (!instance) return instantiateFailure();
    for (unsigned i = 0; i < proto->GetNumParams(); ++i) {
        float value = 0.0f;
        if (!proto->GetParamDefault(i, value) || instance->SetFloatParameter(i, value) != FF_SUCCESS)
            return instantiateFailure();
    }
    if (!platform::LoadGLEntryPoints()) return instantiateFailure();
    try {
        if (instance->InitGL(viewport) != FF_SUCCESS) return instantiateFailure();
    } catch (...) {
        instance->DeInitGL(); // release what the half-done initialisation made
        throw;
    }

    CFFGLPlugin* live = instance.release();
    liveInstances().insert(live);
    return pointer(live);
}

FFResult deinstantiate(CFFGLPlugin* instance)
{
    if (instance->connected) {
        instance->Disconnect();
        instance->connected = false;
    }
    instance->DeInitGL();
    liveInstances().erase(instance);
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

// [SECTION] Dispatcher

FFMixed dispatch(uint32_t code, FFMixed input, void* handle)
{
    CFFGLPlugin* instance = liveInstance(handle);
    const uint32_t index = input.UIntValue;

    switch (code) {
    case FF_GET_INFO: {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        return info ? pointer(info->GetPluginInfo()) : result(FF_FAIL);
    }
    case FF_GET_EXTENDED_INFO: {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        return info ? pointer(info->GetPluginExtendedInfo()) : result(FF_FAIL);
    }
    case FF_INITIALISE_V2:
        return result(prototype() ? FF_SUCCESS : FF_FAIL);
    case FF_DEINITIALISE:
        delete sPrototype;
        sPrototype = nullptr;
        return result(FF_SUCCESS);

    case FF_GET_PLUGIN_CAPS: {
        CFFGLPlugin* proto = prototype();
        if (!proto) return result(FF_FAIL);
        switch (index) {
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

    // Parameter information, from the prototype's table.
    case FF_GET_NUM_PARAMETERS: {
        CFFGLPlugin* proto = prototype();
        return result(proto ? proto->GetNumParams() : FF_FAIL);
    }
    case FF_GET_PARAMETER_NAME: {
        CFFGLPlugin* proto = prototype();
        return pointer(proto ? proto->GetParamName(index) : nullptr);
    }
    case FF_GET_PARAMETER_DEFAULT: {
        CFFGLPlugin* proto = prototype();
        float value = 0.0f;
        return proto && proto->GetParamDefault(index, value) ? floatBits(value) : result(FF_FAIL);
    }
    case FF_GET_PARAMETER_TYPE: {
        CFFGLPlugin* proto = prototype();
        return result(proto ? proto->GetParamType(index) : FF_FAIL);
    }
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        CFFGLPlugin* proto = prototype();
        unsigned count = 0;
        return result(proto && proto->GetNumParamElements(index, count) ? count : FF_FAIL);
    }
    case FF_GET_PARAMETER_USAGE:
    case FF_GET_PARAM_VISIBILITY: {
        CFFGLPlugin* proto = prototype();
        if (!proto || !proto->IsValidParam(index)) return result(FF_FAIL);
        return result(code == FF_GET_PARAM_VISIBILITY ? 1u : 0u);
    }
    case FF_GET_PARAMETER_ELEMENT_NAME: {
        auto* request = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
        CFFGLPlugin* proto = prototype();
        if (!request || !proto) return pointer(nullptr);
        return pointer(proto->GetParamElementName(request->ParameterNumber, request->ElementNumber));
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
        auto* request = static_cast<GetParameterElementValueStruct*>(input.PointerValue);
        CFFGLPlugin* proto = prototype();
        float value = 0.0f;
        if (!request || !proto || !proto->GetParamElementValue(request->ParameterNumber, request->ElementNumber, value))
            return result(FF_FAIL);
        return floatBits(value);
    }
    case FF_GET_RANGE: {
        auto* request = static_cast<GetRangeStruct*>(input.PointerValue);
        CFFGLPlugin* proto = prototype();
        RangeStruct range{};
        if (!request || !proto || !proto->GetParamRange(request->parameterNumber, range)) return result(FF_FAIL);
        request->range = range;
        return result(FF_SUCCESS);
    }
    case FF_GET_PARAMETER_GROUP: {
        auto* request = static_cast<GetStringStruct*>(input.PointerValue);
        CFFGLPlugin* proto = prototype();
        if (!request || !proto) return result(FF_FAIL);
        return result(writeString(request, proto->GetParamGroup(request->parameterNumber)));
    }
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        auto* request = static_cast<GetStringStruct*>(input.PointerValue);
        if (!instance || !request) return result(FF_FAIL);
        return result(writeString(request, instance->GetParamDisplayName(request->parameterNumber)));
    }
    case FF_GET_PLUGIN_SHORT_NAME:
    case FF_GET_FILE_PARAMETER_EXTENSION:
        return pointer(nullptr);
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
    case FF_GET_NUM_PARAM_OPTION_SEPARATORS:
        return result(0);
    case FF_GET_PARAM_EVENTS: {
        auto* request = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (!request) return result(FF_FAIL);
        request->numEvents = 0;
        return result(FF_SUCCESS);
    }

    // Instance lifetime.
    case FF_INSTANTIATE_GL:
        return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FF_DEINSTANTIATE_GL:
        return result(instance ? deinstantiate(instance) : FF_FAIL);

    // Calls on a live instance.
    case FF_PROCESS_OPENGL:
        if (!instance) return result(FF_FAIL);
        return result(processOpenGL(instance, static_cast<ProcessOpenGLStruct*>(input.PointerValue)));
    case FF_SET_PARAMETER: {
        auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
        if (!instance || !request) return result(FF_FAIL);
        const float value = floatFrom(request->NewParameterValue.UIntValue);
        if (!std::isfinite(value)) return result(FF_FAIL);
        return result(instance->SetFloatParameter(request->ParameterNumber, value));
    }
    case FF_GET_PARAMETER:
        if (!instance || !instance->IsValidParam(index)) return result(FF_FAIL);
        return floatBits(instance->GetFloatParameter(index));
    case FF_GET_PARAMETER_DISPLAY: {
        if (!instance) return result(FF_FAIL);
        const char* text = instance->GetParameterDisplay(index);
        return text ? pointer(text) : result(FF_FAIL);
    }
    case FF_GET_INPUT_STATUS:
        return result(instance ? instance->GetInputStatus(index) : FF_FAIL);
    case FF_SET_TIME: {
        auto* time = static_cast<const double*>(input.PointerValue);
        if (!instance || !time || !std::isfinite(*time)) return result(FF_FAIL);
        return result(instance->SetTime(*time));
    }
    case FF_SET_BEATINFO: {
        auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        if (!instance || !beat || !std::isfinite(beat->bpm) || !std::isfinite(beat->barPhase)) return result(FF_FAIL);
        return result(instance->SetBeatInfo(beat->bpm, beat->barPhase));
    }
    case FF_SET_HOSTINFO: {
        auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (!instance || !host) return result(FF_FAIL);
        return result(instance->SetHostInfo(host->name, host->version));
    }
    case FF_SET_SAMPLERATE:
        return result(instance ? instance->SetSampleRate(index) : FF_FAIL);
    case FF_CONNECT:
        if (!instance) return result(FF_FAIL);
        instance->connected = true;
        return result(instance->Connect());
    case FF_DISCONNECT:
        if (!instance) return result(FF_FAIL);
        instance->connected = false;
        return result(instance->Disconnect());
    case FF_RESIZE: {
        auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        if (!instance || !isSaneViewport(viewport)) return result(FF_FAIL);
        return result(instance->Resize(viewport));
    }

    // No thumbnail, no element setters, no capabilities to enable, no separators.
    case FF_GET_THUMBNAIL:
    case FF_SET_PARAMETER_ELEMENT_VALUE:
    case FF_ENABLE_PLUGIN_CAP:
    case FF_GET_PARAM_OPTION_SEPARATOR_INDEX:
    default:
        return result(FF_FAIL);
    }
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
