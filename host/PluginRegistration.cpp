// Registers the plugin information when the module loads: "VH48" / "Vivor ERA",
// an FFGL 2.1 effect of the project's version (major and minor), with its thumbnail,
// whose factory makes one ZURI_HUD per instance.
#include "VivorVersion.h"
#include "effects/ZURI_HUD.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "host/Thumbnail.h"

namespace {

FFResult createHud(CFFGLPlugin** instance)
{
    // A throwing constructor releases its storage; the exception is caught in plugMain.
    *instance = new ZURI_HUD();
    return FF_SUCCESS;
}

const CFFGLPluginInfo sPluginInfo(createHud, "VH48", "Vivor ERA", 2, 1, VIVOR_VERSION_MAJOR, VIVOR_VERSION_MINOR,
                                  FF_EFFECT, "", "", {kThumbnail.width, kThumbnail.height, kThumbnail.rgba});

} // namespace
