// The plugin as a host first meets it: information records, capabilities, the 22
// parameters with their types, ranges, defaults, option elements and display names,
// and the set/get rules, all read from the built module through plugMain.
#include "PluginTest.h"
#include "VivorVersion.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using testsupport::FloatFromBits;

namespace {

// One row of the expected table; the row's position is the parameter's index. A non-empty labels
// list is what makes the tests treat the row as an option, and then min and max are placeholders
// that no test compares.
struct ExpectedParam {
    const char* name;
    const char* displayName;
    float min, max, defaultValue;
    std::vector<const char*> labels; // empty for range parameters
};

// The HUD's seven, then the common block built with 3D and input preset 2.
const std::vector<ExpectedParam>& ExpectedTable()
{
    // Built once and returned by reference. Row order is part of the expectation: the index
    // constants below and the literals 19 (Mask_Source) and 5 (Volume_3D) in the tests count from
    // the top, so a row inserted in the middle shifts them.
    static const std::vector<ExpectedParam> table = {
        {"Hue", "Hue", 0, 1, 0.42f, {}},
        {"Boxes", "Boxes", 0, 1, 0.5f, {}},
        {"Scan", "Scan", 0, 1, 0.5f, {}},
        {"Glitch", "Glitch", 0, 1, 0.4f, {}},
        {"Rate", "Rate", 0, 6, 1.0f, {}},
        {"Volume_3D", "Volume 3D", 0, 1, 0.0f, {}},
        {"Mix", "Mix", 0, 1, 1.0f, {}},
        {"Motion_Mode", "Motion Mode", 0, 0, 0.0f, {"No Motion", "Motion"}},
        {"Motion", "Motion", 0, 1, 1.0f, {}},
        {"Motion_Sens", "Motion Sens", 0, 1, 0.6f, {}},
        {"Motion_Decay", "Motion Decay", 0, 0.99f, 0.92f, {}},
        {"Studio_3D", "Studio 3D", 0, 1, 0.0f, {}},
        {"Debris", "Debris", 0, 1, 0.35f, {}},
        {"Collide", "Collide", 0, 1, 1.0f, {}},
        {"Ground", "Ground", 0, 1, 1.0f, {}},
        {"Material",
         "Material",
         0,
         0,
         0.0f,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", 0, 1, 0.8f, {}},
        {"Inertia", "Inertia", 0, 2, 1.0f, {}},
        {"Scope", "Scope", 0, 0, 0.0f, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", 0, 0, 0.0f, {"Alpha (VexaAlpha)", "Luma Key", "Person (auto)"}},
        {"Luma_Key", "Luma Key", 0, 1, 0.12f, {}},
        {"Render_Scale", "Render Scale", 0, 0, 0.0f, {"Auto", "Full", "75%", "50%"}},
    };
    return table;
}

// These must stay equal to the rows' positions in ExpectedTable.
constexpr uint32_t kHue = 0;
constexpr uint32_t kRate = 4;
constexpr uint32_t kRenderScale = 21;

} // namespace

class ParameterTable : public testsupport::PluginTest {
protected:
    // Sends a request record by address. The const_cast only fits the union's non-const pointer;
    // some calls, FF_GET_RANGE for one, write their answer into the record, so such a record must
    // not itself be const.
    FFMixed CallWith(uint32_t code, const void* pointer, void* instance = nullptr)
    {
        FFMixed input;
        input.PointerValue = const_cast<void*>(pointer);
        return host->Call(code, input, instance);
    }

    // Passes on the plugin's own pointer without copying the text; null is a valid answer and
    // means there is no such element.
    const char* ElementName(uint32_t param, uint32_t element)
    {
        GetParameterElementNameStruct request{param, element};
        return static_cast<const char*>(CallWith(FF_GET_PARAMETER_ELEMENT_NAME, &request).PointerValue);
    }

    // Returns the undecoded 32 bits, because the answer is either a float's bit pattern or
    // FF_FAIL. Callers choose which to compare; read as a float, FF_FAIL would be a NaN and equal
    // to nothing.
    uint32_t ElementValueBits(uint32_t param, uint32_t element)
    {
        GetParameterElementValueStruct request{param, element};
        return CallWith(FF_GET_PARAMETER_ELEMENT_VALUE, &request).UIntValue;
    }

    std::string DisplayText(void* instance, uint32_t index)
    {
        FFMixed input;
        // The union's pointer is wider than its integer on 64-bit builds, so it is cleared first
        // to leave no stray upper bytes beside the index.
        input.PointerValue = nullptr;
        input.UIntValue = index;
        FFMixed answer = host->Call(FF_GET_PARAMETER_DISPLAY, input, instance);
        // FF_FAIL shares storage with the pointer, so it is ruled out before the answer is read as
        // text. The marker string turns a failed call into an ordinary mismatch instead of a
        // crash.
        if (answer.UIntValue == FF_FAIL || !answer.PointerValue) return "<fail>";
        return static_cast<const char*>(answer.PointerValue);
    }
};

TEST_F(ParameterTable, PluginInformationRecord)
{
    const auto* info = static_cast<const PluginInfoStruct*>(host->CallForPointer(FF_GET_INFO, 0));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The ID is four bytes with no terminator, hence the explicit length.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "VH48");
    // Sixteen bytes, the name padded with NULs.
    const char expectedName[16] = {'V', 'i', 'v', 'o', 'r', ' ', 'E', 'R', 'A'};
    // The nine characters given leave seven array elements zero, so comparing all sixteen also
    // catches stray bytes after the name.
    EXPECT_EQ(std::memcmp(info->PluginName, expectedName, 16), 0);
    EXPECT_EQ(info->PluginType, static_cast<uint32_t>(FF_EFFECT));

    const auto* extended = static_cast<const PluginExtendedInfoStruct*>(host->CallForPointer(FF_GET_EXTENDED_INFO, 0));
    ASSERT_NE(extended, nullptr);
    // The project version's major and minor (PluginInformation_test).
    EXPECT_EQ(extended->PluginMajorVersion, static_cast<uint32_t>(VIVOR_VERSION_MAJOR));
    EXPECT_EQ(extended->PluginMinorVersion, static_cast<uint32_t>(VIVOR_VERSION_MINOR));
    ASSERT_NE(extended->Description, nullptr);
    ASSERT_NE(extended->About, nullptr);
    EXPECT_STREQ(extended->Description, "");
    EXPECT_STREQ(extended->About, "");
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

TEST_F(ParameterTable, Capabilities)
{
    EXPECT_EQ(host->CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME), 1u);
    // Minimum and maximum are both 1: the effect takes exactly one input, which agrees with
    // InputStatus, where index 0 is in use and index 1 fails.
    EXPECT_EQ(host->CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES), 1u);
    EXPECT_EQ(host->CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES), 1u);
    EXPECT_EQ(host->CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), 0u);
    // An unsupported capability has to answer 0, not FF_FAIL, even for codes far outside the
    // defined ones.
    for (uint32_t cap : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 12u, 13u, 14u, 15u, 17u, 18u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cap);
        EXPECT_EQ(host->CallValue(FF_GET_PLUGIN_CAPS, cap), 0u);
    }
}

TEST_F(ParameterTable, NamesTypesRangesAndDefaults)
{
    const auto& table = ExpectedTable();
    // The loop walks the expected rows only, so a surplus parameter in the plugin would be noticed
    // here and nowhere below.
    ASSERT_EQ(host->NumParameters(), table.size());
    for (uint32_t i = 0; i < table.size(); ++i) {
        const ExpectedParam& p = table[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(host->ParameterName(i), p.name);
        const bool option = !p.labels.empty();
        EXPECT_EQ(host->CallValue(FF_GET_PARAMETER_TYPE, i), option ? 11u : 10u);
        // Compared exactly, not within a tolerance: the table's literals must give the same float
        // as the plugin's, 0.42f for Hue.
        EXPECT_EQ(host->ParameterDefault(i), p.defaultValue);
        EXPECT_EQ(host->CallValue(FF_GET_PARAMETER_USAGE, i), 0u);
        EXPECT_EQ(host->CallValue(FF_GET_PARAM_VISIBILITY, i), 1u);
        if (option) continue;
        // No row has -99 as a bound, so a call that reports success without filling the record
        // fails the two comparisons below.
        GetRangeStruct range{i, {-99.0f, -99.0f}};
        ASSERT_EQ(CallWith(FF_GET_RANGE, &range).UIntValue, FF_SUCCESS);
        EXPECT_EQ(range.range.min, p.min);
        EXPECT_EQ(range.range.max, p.max);
    }
}

TEST_F(ParameterTable, OptionElements)
{
    const auto& table = ExpectedTable();
    for (uint32_t i = 0; i < table.size(); ++i) {
        const ExpectedParam& p = table[i];
        SCOPED_TRACE(p.name);
        const uint32_t count = host->CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, i);
        if (p.labels.empty()) {
            // A parameter without labels still reports one element, not zero.
            EXPECT_EQ(count, 1u);
            continue;
        }
        // Fatal on purpose: the loop indexes labels up to count, and a larger count would read
        // past the vector.
        ASSERT_EQ(count, p.labels.size());
        for (uint32_t e = 0; e < count; ++e) {
            const char* label = ElementName(i, e);
            ASSERT_NE(label, nullptr);
            EXPECT_STREQ(label, p.labels[e]);
            // An element's value is its own index as a float, so "50%", the fourth label of
            // Render_Scale, has the value 3.0.
            EXPECT_EQ(FloatFromBits(ElementValueBits(i, e)), static_cast<float>(e));
        }
        // The index count is one past the last element: the name must be null and the value
        // FF_FAIL.
        EXPECT_EQ(ElementName(i, count), nullptr);
        EXPECT_EQ(ElementValueBits(i, count), FF_FAIL);
    }
}

TEST_F(ParameterTable, DisplayNamesUseSpacesWhileNamesKeepUnderscores)
{
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    const auto& table = ExpectedTable();
    for (uint32_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(host->DisplayName(fx, i), table[i].displayName);
        // Read after the display name, to show that replacing the underscores did not alter the
        // stored name.
        EXPECT_EQ(host->ParameterName(i), table[i].name);
    }
}

TEST_F(ParameterTable, DisplayNameWritesAtMostMaxToWriteWithoutTerminator)
{
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    char buffer[16];
    // The filler makes every untouched byte visible. With a limit of 6, "Mask Source" gives "Mask
    // S" and ten '#' remain; a terminator would have replaced the first of them.
    std::memset(buffer, '#', sizeof(buffer));
    GetStringStruct request{};
    request.parameterNumber = 19; // Mask_Source
    request.stringBuffer.address = buffer;
    request.stringBuffer.maxToWrite = 6;
    ASSERT_EQ(CallWith(FF_GET_PARAMETER_DISPLAY_NAME, &request, fx).UIntValue, FF_SUCCESS);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("Mask S##########"));
}

TEST_F(ParameterTable, NewInstanceHoldsTheDefaults)
{
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    const auto& table = ExpectedTable();
    for (uint32_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        // Read from the live instance, whereas NamesTypesRangesAndDefaults reads the registered
        // defaults without one.
        EXPECT_EQ(host->GetParameter(fx, i), table[i].defaultValue);
    }
}

TEST_F(ParameterTable, InputStatus)
{
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(host->CallValue(FF_GET_INPUT_STATUS, 0, fx), FF_INPUT_IN_USE);
    EXPECT_EQ(host->CallValue(FF_GET_INPUT_STATUS, 1, fx), FF_FAIL);
    EXPECT_EQ(host->CallValue(FF_GET_INPUT_STATUS, 0xFFFFFFFFu, fx), FF_FAIL);
}

// The value is cut toward zero to get an index. If that index has a label, the float is stored as
// sent, fraction included; otherwise 0 is stored. So 3.99 gives index 3 and stays 3.99, -0.5 gives
// 0 and stays -0.5, while 4.0 and -1.0 become 0. Values such as 1e30 fit no int, and C++ leaves
// that conversion undefined, so they need a range check before it.
TEST_F(ParameterTable, OptionValuesTruncateToAnIndex)
{
    struct Case {
        float sent;
        float stored;
    };
    // Render_Scale has four labels.
    const Case cases[] = {
        {3.0f, 3.0f},  {7.0f, 0.0f},   {2.6f, 2.6f},  {3.99f, 3.99f}, {4.0f, 0.0f},
        {-1.0f, 0.0f}, {-0.5f, -0.5f}, {1e30f, 0.0f}, {-1e30f, 0.0f},
    };
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    // One instance takes the cases in turn, so 7.0 arriving after 3.0 shows that 0 replaces the
    // old value rather than the set being ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // A value replaced by 0 still counts as a successful set; only the read-back reveals it.
        EXPECT_EQ(host->SetParameter(fx, kRenderScale, c.sent), FF_SUCCESS);
        EXPECT_EQ(host->GetParameter(fx, kRenderScale), c.stored);
    }
}

TEST_F(ParameterTable, RangeValuesAreStoredUnclamped)
{
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    // Rate announces 0 to 6, yet 7.25, -3 and 1e30 come back as sent: the range informs the host
    // and does not limit what is stored.
    for (float value : {4.5f, 6.0f, 7.25f, -3.0f, 0.0f, 1e30f}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(host->SetParameter(fx, kRate, value), FF_SUCCESS);
        EXPECT_EQ(host->GetParameter(fx, kRate), value);
    }
}

TEST_F(ParameterTable, RefusedSetsChangeNothing)
{
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    const uint32_t count = host->NumParameters();
    std::vector<float> before;
    for (uint32_t i = 0; i < count; ++i) before.push_back(host->GetParameter(fx, i));

    // The count itself is the first index past the end.
    EXPECT_EQ(host->SetParameter(fx, count, 0.5f), FF_FAIL);
    EXPECT_EQ(host->SetParameter(fx, 0xFFFFFFFFu, 0.5f), FF_FAIL);
    // Non-finite values are refused for both kinds of parameter, unlike finite values out of
    // range, which succeed.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(host->SetParameter(fx, kHue, bad), FF_FAIL);
        EXPECT_EQ(host->SetParameter(fx, kRenderScale, bad), FF_FAIL);
    }
    // A stored NaN would also fail here, since it equals nothing.
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(host->GetParameter(fx, i), before[i]) << "index " << i;
}

TEST_F(ParameterTable, InstancesKeepTheirOwnValues)
{
    void* a = Instantiate(64, 36);
    void* b = Instantiate(64, 36);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(host->SetParameter(a, kHue, 0.9f), FF_SUCCESS);
    EXPECT_EQ(host->GetParameter(a, kHue), 0.9f);
    // Both instances are alive during the set, so a value kept in shared state would show up in b.
    EXPECT_EQ(host->GetParameter(b, kHue), 0.42f);
    // The registered defaults are the prototype's, untouched by a live instance.
    EXPECT_EQ(host->ParameterDefault(kHue), 0.42f);
}

TEST_F(ParameterTable, DisplayTextIsPrintfFCutTo16Characters)
{
    struct Case {
        float value;
        const char* text;
    };
    // A float near 123456789 moves in steps of 8, hence the 792. The cut counts characters, not
    // digits of precision: 1e20f prints as 28 characters, and the first 16 end before the decimal
    // point.
    const Case cases[] = {
        {0.42f, "0.420000"},         {4.5f, "4.500000"},
        {-2.5f, "-2.500000"},        {123456789.0f, "123456792.000000"}, // exactly 16 characters
        {1e20f, "1000000020040877"},                                     // "100000002004087734272.000000" cut
    };
    void* fx = Instantiate(64, 36);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(DisplayText(fx, kHue), "0.420000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(host->SetParameter(fx, kRate, c.value), FF_SUCCESS);
        EXPECT_EQ(DisplayText(fx, kRate), c.text);
    }
    // Option parameters show their stored float the same way.
    ASSERT_EQ(host->SetParameter(fx, kRenderScale, 2.0f), FF_SUCCESS);
    EXPECT_EQ(DisplayText(fx, kRenderScale), "2.000000");
}

TEST_F(ParameterTable, ValuesSentBeforeTheFirstFrameSurviveIt)
{
    void* fx = Instantiate(480, 16); // 30:1 keeps the analysis field small
    ASSERT_NE(fx, nullptr);
    // Both values differ from their defaults (0.42 and 0), so a first frame that reset the
    // parameters could not pass unnoticed.
    ASSERT_EQ(host->SetParameter(fx, kHue, 0.9f), FF_SUCCESS);
    ASSERT_EQ(host->SetParameter(fx, kRenderScale, 3.0f), FF_SUCCESS);
    auto input = testsupport::HostTexture::Rgba8Solid(64, 36, 200, 100, 50, 255);
    testsupport::HostFramebuffer output(64, 36);
    ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);
    EXPECT_EQ(host->GetParameter(fx, kHue), 0.9f);
    EXPECT_EQ(host->GetParameter(fx, kRenderScale), 3.0f);
}

TEST_F(ParameterTable, InformationQueriesMakeThePrototypeOnDemand)
{
    // A host may ask for the table before initialising, or after deinitialising.
    ASSERT_EQ(host->Deinitialise(), FF_SUCCESS);
    // Each query follows its own deinitialise; otherwise it could rely on the prototype the query
    // before it had made.
    EXPECT_EQ(host->NumParameters(), ExpectedTable().size());
    ASSERT_EQ(host->Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(host->ParameterName(5), "Volume_3D");
    ASSERT_EQ(host->Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(host->CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES), 1u);
}
