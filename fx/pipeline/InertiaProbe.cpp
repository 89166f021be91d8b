/*
 * Draws the displacement texture into a one-channel target inside an occlusion query and hands
 * back the query's name, not its result. Program and query must be made before the target, and Run
 * returns 0 until all three exist.
 */
#include "fx/pipeline/InertiaProbe.h"

#include "ffgl/ContextRelease.h"
#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/InertiaPrograms.h"
#include "fx/shaders/PassVertex.h"
#include "platform/Platform.h"

namespace fx::pipeline {

bool InertiaProbe::Ensure()
{
    if (!(GLEW_VERSION_4_5 || GLEW_ARB_conditional_render_inverted) || !glBeginConditionalRender) return false;
    if (!mQuery) {
        glGenQueries(1, &mQuery);
        // Query objects are not shared between contexts, so Release needs the one that generated
        // this name.
        mQueryContext = platform::CurrentGLContext();
    }
    return mQuery && mProgram.Compile(shaders::kPassVertexSource, shaders::InertiaProbeSource(), "inertia probe");
}

bool InertiaProbe::Ensure(int width, int height)
{
    if (!mProgram.IsReady() || !mQuery) return false;
    if (mTarget.Exists() && mTarget.Width() == width && mTarget.Height() == height) return true;
    mTarget.Release();
    return mTarget.Create(width, height, GL_R8, "inertia probe");
}

GLuint InertiaProbe::Run(GLuint displacement, const ffglex::FullScreenQuad& quad)
{
    if (!mProgram.IsReady() || !mQuery || !mTarget.Exists() || !displacement) return 0;
    // Nothing but the probe's draw may come before the end call, since other passing samples would
    // count as movement.
    glBeginQuery(GL_ANY_SAMPLES_PASSED, mQuery);
    DrawPass(mTarget, mProgram, quad,
             [&](ffglex::FFGLShader& p, TextureUnits& units) { units.Bind(p, "displacementTex", 0, displacement); });
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    return mQuery;
}

void InertiaProbe::Release()
{
    mProgram.FreeGLResources();
    mTarget.Release();
    ffglex::ReleaseInContext(mQueryContext, ffglex::GlKind::Query, mQuery);
    // A zero name makes the next Ensure generate a new query.
    mQuery = 0;
    mQueryContext = nullptr;
}

} // namespace fx::pipeline
