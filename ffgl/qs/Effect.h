// Quickstart effect: a plugin with one input texture, read in the fragment stage as
// `inputTexture` at `i_uv` (already scaled by `maxUV` into the used part of the texture).
#pragma once

#include "ffgl/qs/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
public:
    explicit Effect(bool supportTopLeftTextureOrientation);
};

} // namespace ffglqs
