// ZURI_HUD: the product's effect. A person redrawn in one tint that follows their
// luminance, with boxes, progress bars, a scan line, interlace and glitch bands.
#pragma once

#include "fx/FXBase.h"

class ZURI_HUD : public FXBase {
public:
    ZURI_HUD();
};
