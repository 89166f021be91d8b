#include "fx/debris/MaterialPresets.h"

#include <algorithm>
#include <cmath>

namespace fx::debris {

int MaterialRowFor(float materialValue, int autoMaterial)
{
    // A value that names no label (NaN from a host) is "None", like an unset option.
    if (!std::isfinite(materialValue)) return kNoMaterial;
    const float index = std::round(materialValue);
    if (index == 0.0f) return kNoMaterial;
    const float row = index == 1.0f ? static_cast<float>(autoMaterial) : index - 2.0f;
    return static_cast<int>(std::clamp(row, 0.0f, static_cast<float>(kMaterialCount - 1)));
}

} // namespace fx::debris
