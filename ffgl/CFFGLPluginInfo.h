// The plugin information record a host reads first (code 0 and 13), and the factory
// that makes instances. One static object registers itself when the module loads.
#pragma once

#include "ffgl/FFGLTypes.h"

class CFFGLPlugin;

typedef FFResult (*FPCREATEINSTANCEGL)(CFFGLPlugin** instance);

// The picture a host shows beside the plugin's name (code 42): width x height RGBA8
// pixels, rows from the top. None when any field is zero.
struct PluginThumbnail {
    uint32_t width = 0;
    uint32_t height = 0;
    const unsigned char* rgba = nullptr;
};

class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FPCREATEINSTANCEGL createInstance, const char* uniqueId, const char* pluginName,
                    uint32_t apiMajorVersion, uint32_t apiMinorVersion, uint32_t pluginMajorVersion,
                    uint32_t pluginMinorVersion, uint32_t pluginType, const char* description, const char* about,
                    PluginThumbnail thumbnail = {});
    ~CFFGLPluginInfo();
    CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
    CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

    const PluginInfoStruct* GetPluginInfo() const { return &mInfo; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &mExtendedInfo; }
    FPCREATEINSTANCEGL GetFactoryMethod() const { return mCreateInstance; }
    const PluginThumbnail& GetThumbnail() const { return mThumbnail; }

    // The record registered last (the module's own, unless a test program registered
    // a record of its own on top of it), or null before static initialisation.
    static const CFFGLPluginInfo* Registered();

private:
    PluginInfoStruct mInfo{};
    PluginExtendedInfoStruct mExtendedInfo{};
    FPCREATEINSTANCEGL mCreateInstance = nullptr;
    PluginThumbnail mThumbnail;
    const CFFGLPluginInfo* mPrevious = nullptr;
};
