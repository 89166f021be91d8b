// The plugin information record a host reads first (code 0 and 13), and the factory
// that makes instances. One static object registers itself when the module loads.
#pragma once

#include "ffgl/FFGLTypes.h"

class CFFGLPlugin;

typedef FFResult (*FPCREATEINSTANCEGL)(CFFGLPlugin** instance);

class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FPCREATEINSTANCEGL createInstance, const char* uniqueId, const char* pluginName,
                    uint32_t apiMajorVersion, uint32_t apiMinorVersion, uint32_t pluginMajorVersion,
                    uint32_t pluginMinorVersion, uint32_t pluginType, const char* description, const char* about);
    ~CFFGLPluginInfo();
    CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
    CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

    const PluginInfoStruct* GetPluginInfo() const { return &mInfo; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &mExtendedInfo; }
    FPCREATEINSTANCEGL GetFactoryMethod() const { return mCreateInstance; }

    // The record registered last (the module's own, unless a test program registered
    // a record of its own on top of it), or null before static initialisation.
    static const CFFGLPluginInfo* Registered();

private:
    PluginInfoStruct mInfo{};
    PluginExtendedInfoStruct mExtendedInfo{};
    FPCREATEINSTANCEGL mCreateInstance = nullptr;
    const CFFGLPluginInfo* mPrevious = nullptr;
};
