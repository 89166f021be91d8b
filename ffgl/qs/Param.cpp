#include "ffgl/qs/Param.h"

#include <cmath>

namespace ffglqs {

ParamOption::ParamOption(std::string name, std::vector<Option> options, unsigned defaultIndex)
    : Param(std::move(name), FF_TYPE_OPTION, 0.0f), mOptions(std::move(options)), mDefaultIndex(defaultIndex)
{
    if (mOptions.empty()) mOptions.push_back({"", 0.0f});
    if (mDefaultIndex >= mOptions.size()) mDefaultIndex = 0;
    SetValue(static_cast<float>(mDefaultIndex));
}

void ParamOption::SetValue(float value)
{
    // Guard the float-to-integer conversion: NaN, infinities and values beyond the
    // list never reach it.
    const bool names = std::isfinite(value) && value > -1.0f && value < static_cast<float>(mOptions.size());
    if (names) {
        mCurrent = static_cast<size_t>(std::trunc(value));
        mValue = value;
    } else {
        mCurrent = 0;
        mValue = 0.0f;
    }
}

} // namespace ffglqs
