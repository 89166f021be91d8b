// Every pass program and target carries a debug label, so that a GPU debugger or an API
// trace shows "mask field" or "body physics" instead of a number.
#include "LiveGlObjects.h"
#include "PluginTest.h"

#include <set>
#include <string>

using testsupport::HostFramebuffer;
using testsupport::HostTexture;

namespace {

// Collects the labels of the given objects of one kind. Because the result is a set, objects that
// share a label merge into one entry, so callers learn that a label is present but not how many
// objects carry it.
std::set<std::string> Labels(GLenum kind, const std::set<GLuint>& names)
{
    std::set<std::string> labels;
    for (GLuint name : names) {
        // Room for 63 characters and the terminator; a longer label would come back cut short and
        // no longer match its wanted name.
        char text[64] = {};
        GLsizei length = 0;
        glGetObjectLabel(kind, name, sizeof(text), &length, text);
        // An object without a label reports length 0 and is left out, so no empty string enters
        // the set.
        if (length > 0) labels.insert(std::string(text, static_cast<size_t>(length)));
    }
    return labels;
}

// Checks one way only: each wanted label must be present, while extra ones pass. EXPECT rather
// than ASSERT lets one run report all the missing names.
void ExpectLabelled(const std::set<std::string>& labels, const std::set<std::string>& wanted, const char* kind)
{
    for (const std::string& label : wanted) EXPECT_EQ(labels.count(label), 1u) << kind << " \"" << label << "\"";
}

class DebugLabels : public testsupport::PluginTest { };

TEST_F(DebugLabels, PassProgramsAndTargetsAreNamed)
{
    // The entry point is a pointer that can be null; stopping here keeps Labels from calling
    // through it.
    ASSERT_NE(glGetObjectLabel, nullptr) << "the context has no KHR_debug";
    void* fx = Instantiate(320, 180);
    ASSERT_NE(fx, nullptr);
    // Reveal (stabilised input and history) and half scale (output copy) on as well.
    ASSERT_EQ(host->SetParameter(fx, "Motion_Mode", 1.0f), FF_SUCCESS);
    ASSERT_EQ(host->SetParameter(fx, "Render_Scale", 3.0f), FF_SUCCESS);
    HostTexture input = HostTexture::Rgba8Solid(320, 180, 90, 120, 60, 255);
    HostFramebuffer output(320, 180);
    ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);

    // The scan comes after a single processed frame, so the wanted objects must exist and have
    // their labels by the end of that frame.
    const testsupport::LiveObjects live = testsupport::LiveObjects::Scan();
    ExpectLabelled(Labels(GL_PROGRAM, live.programs),
                   {"effect", "mask field", "field blur", "field stabilisation", "motion history", "flow signal",
                    "body physics", "inertia low-pass", "input stabilisation", "reveal history", "output copy",
                    "inertia probe"},
                   "program");
    // One list serves both checks below: a target needs its name on the texture and on the
    // framebuffer, and missing either one fails.
    const std::set<std::string> targets = {
        "mask field work",    "mask field scratch", "mask field",      "motion history",
        "flow signal",        "physics neighbours", "physics field",   "mask field kept",
        "mask field blurred", "inertia probe",      "spring velocity", "spring displacement",
        "inertia field",      "stabilised input",   "reveal history",  "shared output"};
    ExpectLabelled(Labels(GL_TEXTURE, live.textures), targets, "texture");
    ExpectLabelled(Labels(GL_FRAMEBUFFER, live.framebuffers), targets, "framebuffer");
}

TEST_F(DebugLabels, DebrisProgramsAndTargetsAreNamed)
{
    ASSERT_NE(glGetObjectLabel, nullptr) << "the context has no KHR_debug";
    void* fx = Instantiate(320, 180);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(host->SetParameter(fx, "Material", 2.0f), FF_SUCCESS); // "Fragment"
    ASSERT_EQ(host->SetParameter(fx, "Debris", 1.0f), FF_SUCCESS);
    HostTexture input = HostTexture::Rgba8Solid(320, 180, 90, 120, 60, 255);
    HostFramebuffer output(320, 180);
    ASSERT_EQ(host->Process(fx, input, output), FF_SUCCESS);

    const testsupport::LiveObjects live = testsupport::LiveObjects::Scan();
    ExpectLabelled(
        Labels(GL_PROGRAM, live.programs),
        {"debris simulation", "debris atlas", "debris look", "debris reach", "debris backdrop", "debris render"},
        "program");
    // The state targets are numbered, so each of the four is checked on its own; under one shared
    // name they would merge in the set.
    const std::set<std::string> targets = {"debris state 0",     "debris state 1", "debris state 2",
                                           "debris state 3",     "debris atlas",   "debris reach tiles",
                                           "debris shade tiles", "debris look"};
    ExpectLabelled(Labels(GL_TEXTURE, live.textures), targets, "texture");
    ExpectLabelled(Labels(GL_FRAMEBUFFER, live.framebuffers), targets, "framebuffer");
    ExpectLabelled(Labels(GL_VERTEX_ARRAY, live.vertexArrays), {"debris tiles"}, "vertex array");
}

} // namespace
