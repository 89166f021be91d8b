// A 5 x 7 pixel font for the contact sheet's frame labels: digits, '.', ':', 's', '#' and
// space, drawn white on a dark box.
#pragma once

#include "Picture.h"

#include <string>

namespace render {

// Draws `text` with its box's top-left corner at (x, y) of `topDown` (rows top to bottom),
// each font pixel `scale` x `scale` pixels. Characters outside the font are left blank.
void DrawLabel(Picture& topDown, int x, int y, const std::string& text, int scale);

} // namespace render
