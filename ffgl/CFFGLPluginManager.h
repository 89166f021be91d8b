// The host-facing parameter table and input counts of a plugin. The prototype
// instance answers every parameter-information query from it.
#pragma once

#include "ffgl/FFGLTypes.h"

#include <string>
#include <vector>

// Parameter table shared by registration and host queries. The setters are protected, so a derived
// class describes itself and outside callers can only read.
class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;
    // Deleting the copy operations here also keeps derived plugins from being copied by default.
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    // [SECTION] Queries (an index out of range answers false, null or FF_FAIL)
    unsigned GetNumParams() const { return static_cast<unsigned>(mParams.size()); }
    bool IsValidParam(unsigned index) const { return index < mParams.size(); }
    const char* GetParamName(unsigned index) const;
    uint32_t GetParamType(unsigned index) const;
    // The bool getters write their output argument only when they return true, so on false the
    // caller's variable keeps its old value.
    bool GetParamDefault(unsigned index, float& value) const;
    bool GetParamRange(unsigned index, RangeStruct& range) const;
    bool GetNumParamElements(unsigned index, unsigned& count) const;
    // Null also when the parameter exists but the element does not, as for a plain parameter with
    // no elements.
    const char* GetParamElementName(unsigned index, unsigned element) const;
    bool GetParamElementValue(unsigned index, unsigned element, float& value) const;
    // Points at the stored string, so a later label change shows through it, and growth of the
    // table can leave it dangling.
    const std::string* GetParamDisplayName(unsigned index) const;
    const std::string* GetParamGroup(unsigned index) const;

    unsigned GetMinInputs() const { return mMinInputs; }
    // Exclusive bound for input indices: CFFGLPlugin::GetInputStatus accepts those below it.
    unsigned GetMaxInputs() const { return mMaxInputs; }
    bool GetTimeSupported() const { return mTimeSupported; }
    bool GetTopLeftTextureOrientation() const { return mTopLeftTextureOrientation; }

protected:
    // [SECTION] Registration (by the plugin's constructor)
    void SetMinInputs(unsigned count) { mMinInputs = count; }
    void SetMaxInputs(unsigned count) { mMaxInputs = count; }
    void SetTimeSupported(bool supported) { mTimeSupported = supported; }
    void SetTopLeftTextureOrientation(bool supported) { mTopLeftTextureOrientation = supported; }

    // Call this before SetParamDisplayName for the same index, since it overwrites the label. It
    // leaves range and elements alone.
    void SetParamInfo(unsigned index, const char* name, uint32_t type, float defaultValue);
    void SetParamRange(unsigned index, float min, float max);
    // Registers the parameter and its range together, from 0 to numElements - 1; the elements
    // follow through SetParamElementInfo.
    void SetOptionParamInfo(unsigned index, const char* name, unsigned numElements, float defaultIndex);
    void SetParamElementInfo(unsigned index, unsigned element, const char* name, float value);
    // Sets the label the host shows; the name (and uniform) stays as it is.
    void SetParamDisplayName(unsigned index, const std::string& displayName);

private:
    struct Element {
        std::string name;
        float value = 0.0f;
    };
    // The defaults describe a nameless standard parameter from 0 to 1, which is what a query sees
    // at an index that was skipped during registration.
    struct ParamInfo {
        std::string name;
        uint32_t type = FF_TYPE_STANDARD;
        float defaultValue = 0.0f;
        RangeStruct range{0.0f, 1.0f};
        std::vector<Element> elements;
        std::string displayName;
        std::string group;
    };
    ParamInfo* paramAt(unsigned index);

    // The position in this vector is the index the host uses.
    std::vector<ParamInfo> mParams;
    unsigned mMinInputs = 0;
    unsigned mMaxInputs = 0;
    bool mTimeSupported = true;
    bool mTopLeftTextureOrientation = false;
};
