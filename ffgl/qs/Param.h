// Host parameters of the quickstart layer: a named float that reaches every program
// as "uniform float <name>;". Two kinds exist: range and option.
#pragma once

#include "ffgl/FFGLTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglqs {

class Param {
public:
    Param(std::string name, uint32_t type, float value) : mName(std::move(name)), mType(type), mValue(value) { }
    virtual ~Param() = default;

    const std::string& GetName() const { return mName; }
    uint32_t GetType() const { return mType; }
    float GetValue() const { return mValue; }
    virtual void SetValue(float value) { mValue = value; }

protected:
    std::string mName;
    uint32_t mType;
    float mValue;
};

// A float in its own units: stored as received, neither normalised nor clamped.
class ParamRange : public Param {
public:
    static std::shared_ptr<ParamRange> Create(std::string name, float value, RangeStruct range)
    {
        return std::make_shared<ParamRange>(std::move(name), value, range);
    }
    ParamRange(std::string name, float value, RangeStruct range)
        : Param(std::move(name), FF_TYPE_STANDARD, value), mRange(range)
    { }
    RangeStruct GetRange() const { return mRange; }

private:
    RangeStruct mRange;
};

// A list of labels; the value is the chosen index held as a float.
class ParamOption : public Param {
public:
    struct Option {
        std::string name;
        float value = 0.0f;
    };

    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<Option> options, unsigned defaultIndex = 0)
    {
        return std::make_shared<ParamOption>(std::move(name), std::move(options), defaultIndex);
    }
    ParamOption(std::string name, std::vector<Option> options, unsigned defaultIndex);

    // Truncates toward zero; a value that names no option selects the first one and
    // stores 0.0.
    void SetValue(float value) override;

    const std::vector<Option>& GetOptions() const { return mOptions; }
    size_t GetCurrentIndex() const { return mCurrent; }
    const std::string& GetCurrentOption() const { return mOptions[mCurrent].name; }
    float GetCurrentOptionValue() const { return mOptions[mCurrent].value; }
    unsigned GetDefaultIndex() const { return mDefaultIndex; }

private:
    std::vector<Option> mOptions;
    unsigned mDefaultIndex = 0;
    size_t mCurrent = 0;
};

} // namespace ffglqs
