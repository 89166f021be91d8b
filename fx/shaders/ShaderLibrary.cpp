#include "fx/shaders/ShaderLibrary.h"

#include "fx/shaders/ExactBilinearGLSL.h"
#include "fx/shaders/IntegerHashGLSL.h"
#include "fx/shaders/LibraryCommon.h"
#include "fx/shaders/Overlay.h"
#include "fx/shaders/Relief3D.h"

namespace fx::shaders {

const std::string& ShaderLibrary()
{
    // The light relief needs only field(), so it sits in the common part right after
    // it; the studio look needs fieldGrad, over() and the physics accessors, so it
    // follows "end common". srcPM in the common part calls exactBilinear, declared
    // there and defined after "end common", and so does the noise lattice's mixBits.
    static const std::string library = std::string(kLibraryHeadGLSL) + kVolume3DGLSL + kLibraryTailGLSL +
        kExactBilinearGLSL + kIntegerHashGLSL + kStudio3DGLSL + kHudOverGLSL + kBrandKitGLSL;
    return library;
}

} // namespace fx::shaders
