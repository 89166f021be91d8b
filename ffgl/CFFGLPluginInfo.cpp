/*
 * Builds the plugin's information records once and makes them findable without a known object
 * name. The constructor fills both records, then puts itself on top of a stack linked through
 * mPrevious. Registered() returns the top of that stack, and destruction of the top record
 * uncovers the one below.
 */
#include "ffgl/CFFGLPluginInfo.h"

#include <algorithm>
#include <cstring>

namespace {
const CFFGLPluginInfo* sRegistered = nullptr;

// Copies at most `size` bytes and pads with NULs; the fields are not NUL-terminated.
void copyFixed(char* dst, size_t size, const char* src)
{
    // With size 4, "AB" is stored as A, B, NUL, NUL, and "ABCDE" as ABCD.
    std::memset(dst, 0, size);
    if (!src) return;
    const size_t n = std::min(size, std::strlen(src));
    std::memcpy(dst, src, n);
}
} // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FPCREATEINSTANCEGL createInstance, const char* uniqueId, const char* pluginName,
                                 uint32_t apiMajorVersion, uint32_t apiMinorVersion, uint32_t pluginMajorVersion,
                                 uint32_t pluginMinorVersion, uint32_t pluginType, const char* description,
                                 const char* about, PluginThumbnail thumbnail)
    : mCreateInstance(createInstance), mThumbnail(thumbnail)
{
    mInfo.APIMajorVersion = apiMajorVersion;
    mInfo.APIMinorVersion = apiMinorVersion;
    copyFixed(mInfo.PluginUniqueID, sizeof(mInfo.PluginUniqueID), uniqueId);
    copyFixed(mInfo.PluginName, sizeof(mInfo.PluginName), pluginName);
    mInfo.PluginType = pluginType;

    mExtendedInfo.PluginMajorVersion = pluginMajorVersion;
    mExtendedInfo.PluginMinorVersion = pluginMinorVersion;
    mExtendedInfo.Description = description ? description : "";
    mExtendedInfo.About = about ? about : "";
    mExtendedInfo.FreeFrameExtendedDataSize = 0;
    mExtendedInfo.FreeFrameExtendedDataBlock = nullptr;

    mPrevious = sRegistered;
    sRegistered = this;
}

CFFGLPluginInfo::~CFFGLPluginInfo()
{
    // Only the top record unlinks itself, so records must be destroyed in the reverse order of
    // their construction.
    if (sRegistered == this) sRegistered = mPrevious;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Registered() { return sRegistered; }
