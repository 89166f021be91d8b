// The effect's output in the window: scaled to fit a rectangle keeping its shape, over a
// checkerboard or one colour where it is keyed. Drawn through the panel's draw lists, as
// the premultiplied picture it is; the effect's texture is only read.
#pragma once

#include "Picture.h"

namespace live {

struct ViewRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// Draws `texture` (width x height, rows bottom to top, premultiplied) into `area`.
void DrawPicture(unsigned texture, render::Size size, ViewRect area, const render::Background& background);

} // namespace live
