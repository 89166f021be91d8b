// BeatProbe.so: an FFGL effect module for the tool tests, built on the project's own FFGL
// layer as VivorERA.so is. It has no parameters and ignores its input: every pixel of its
// output shows the last beat call's values, red = bpm / 255 and green = bar phase, so a
// picture the tools write tells what tempo and phase the host sent with that frame.
#include "ffgl/CFFGLPlugin.h"
#include "ffgl/CFFGLPluginInfo.h"

#include <GL/glew.h>

namespace {

class BeatProbe : public CFFGLPlugin {
public:
    BeatProbe()
    {
        SetMinInputs(1);
        SetMaxInputs(1);
    }

    FFResult ProcessOpenGL(ProcessOpenGLStruct*) override
    {
        // The host's framebuffer is bound; its clear colour is put back as found.
        GLfloat hostClear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, hostClear);
        glClearColor(bpm / 255.0f, barPhase, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(hostClear[0], hostClear[1], hostClear[2], hostClear[3]);
        return FF_SUCCESS;
    }
};

FFResult createProbe(CFFGLPlugin** instance)
{
    *instance = new BeatProbe();
    return FF_SUCCESS;
}

const CFFGLPluginInfo sProbeInfo(createProbe, "VTBP", "Beat probe", 2, 1, 1, 0, FF_EFFECT, "", "");

} // namespace
