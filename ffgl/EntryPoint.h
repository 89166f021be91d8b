// The module's two exports. Declared once, for the entry point itself and for every
// program that links the plugin's objects and calls it in-process (tests, benchmark).
#pragma once

#include "ffgl/FFGLTypes.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t code, FFMixed input, void* instance);
FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogCallback logCallback);
