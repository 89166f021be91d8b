// The effect's output in the window: scaled to fit a rectangle keeping its shape, over a
// checkerboard or one colour where it is keyed, in one opaque pass of its own under the
// panel (llvmpipe pays per blended pixel; a background and a blended picture would be
// two). The effect's texture is only read.
#pragma once

#include "Picture.h"

namespace live {

struct ViewRect { // window pixels, from the top left
    float x = 0, y = 0, width = 0, height = 0;
};

class PictureView {
public:
    PictureView();  // compiles its program in the current context; throws a failure
    ~PictureView(); // with that context still current
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;

    // Draws `texture` (size, rows bottom to top, premultiplied) into `area` of the bound
    // window framebuffer `windowHeight` pixels high. Leaves blending off and the viewport
    // on the picture; the panel's backend sets both for itself.
    void Draw(unsigned texture, render::Size size, ViewRect area, int windowHeight,
              const render::Background& background) const;

private:
    unsigned mProgram = 0;
    unsigned mVertexArray = 0;
    int mBackground = -1; // uniform locations
    int mChecker = -1;
    int mOrigin = -1;
};

} // namespace live
