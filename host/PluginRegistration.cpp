// Registers the plugin information when the module loads: "VH48" / "Vivor ERA",
// an FFGL 2.1 effect, version 1.0, whose factory makes one ZURI_HUD per instance.
#include "effects/ZURI_HUD.h"
#include "ffgl/CFFGLPluginInfo.h"

namespace {

FFResult createHud(CFFGLPlugin** instance)
{
    // A throwing constructor releases its storage; the exception is caught in plugMain.
    *instance = new ZURI_HUD();
    return FF_SUCCESS;
}

const CFFGLPluginInfo sPluginInfo(createHud, "VH48", "Vivor ERA", 2, 1, 1, 0, FF_EFFECT, "", "");

} // namespace
