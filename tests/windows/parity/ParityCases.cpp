/*
 * Runs one case from a fresh instance to its teardown, gathering faults from the settings, the
 * frames and the final call in one list.
 */
#include "ParityCases.h"

namespace parity {

std::vector<std::string> RenderCase(const ModuleHost& host, const Case& c, const std::vector<Picture>& inputs,
                                    std::vector<Picture>& frames)
{
    std::vector<std::string> faults;
    frames.clear();
    if (inputs.size() < static_cast<size_t>(kInputFrames)) return {std::string(c.name) + ": input pictures missing"};
    void* instance = host.Instantiate(kWidth, kHeight);
    if (!instance) return {std::string(c.name) + ": instantiate refused"};
    // All settings are tried even after one fails, so every bad name or label is reported.
    for (const Setting& s : c.settings) {
        std::string error;
        if (!host.SetParameter(instance, s.parameter, s.label, s.value, error))
            faults.push_back(c.name + (": " + error));
    }
    Texture input(inputs[0]);
    FloatTarget target(kWidth, kHeight);
    // A failed setting means no frame is rendered, and a faulty frame is the last one. Its picture
    // is still kept, and the instance is still released below.
    for (int n = 0; n < c.frames && faults.empty(); ++n) {
        input.Upload(inputs[static_cast<size_t>(InputOf(c, n))]);
        Frame frame = RenderFrame(host, instance, input, target, HostTimeOf(n));
        for (const std::string& fault : frame.faults) faults.push_back(FrameName(c, n) + ": " + fault);
        frames.push_back(std::move(frame.picture));
    }
    if (!host.Deinstantiate(instance)) faults.push_back(std::string(c.name) + ": deinstantiate failed");
    return faults;
}

} // namespace parity
