/*
 * Brings a small matte up to field size in three draws: window sums of matte and colour, mean
 * colours made from those sums, and an upsampling draw that also blends with the history. Both
 * Ensure overloads must succeed before the first draw. The colour model stays in its targets
 * between calls, so RunUpsample can be repeated over one RunColourModel until the targets are
 * remade.
 */
#include "fx/pipeline/MatteUpsampling.h"

#include "fx/pipeline/PassDraw.h"
#include "fx/shaders/PassVertex.h"
#include "fx/shaders/PersonMatteFS.h"

namespace fx::pipeline {

bool MatteUpsampling::Ensure()
{
    if (!mSumsProgram.Compile(shaders::kPassVertexSource, shaders::kMatteColourSumsFS, "person matte colour sums") ||
        !mModelProgram.Compile(shaders::kPassVertexSource, shaders::kMatteColourModelFS, "person matte colour model") ||
        !mUpsampleProgram.Compile(shaders::kPassVertexSource, shaders::kMatteUpsampleSteadyFS,
                                  "person matte upsampling"))
        return false;
    // Every location now, none in a frame.
    for (const char* name : {"matteTex", "guideTex"}) mSumsProgram.FindUniform(name);
    for (const char* name : {"personSums", "allSums"}) mModelProgram.FindUniform(name);
    for (const char* name :
         {"matteTex", "personTex", "restTex", "inputTexture", "maxUV", "fieldTexel", "prevTex", "amin", "warm"})
        mUpsampleProgram.FindUniform(name);
    return true;
}

bool MatteUpsampling::Ensure(int matteWidth, int matteHeight)
{
    // The colour pair is made after the sums, and a failure releases all four targets, so finding
    // this pair means the sums exist at the same size.
    if (mPersonColour.Exists() && mRestColour.Exists() && mPersonColour.Width() == matteWidth &&
        mPersonColour.Height() == matteHeight)
        return true;
    ReleaseTargets();
    // Each second target is created before it is attached, because AttachMoreOutputs ends its list
    // at a 0 texture and could then report success with a single output.
    if (mPersonSums.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte person sums") &&
        mAllSums.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte colour sums") &&
        AttachMoreOutputs(mPersonSums, {mAllSums.Texture()}) &&
        mPersonColour.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte person colour") &&
        mRestColour.Create(matteWidth, matteHeight, GL_RGBA32F, "person matte rest colour") &&
        AttachMoreOutputs(mPersonColour, {mRestColour.Texture()}))
        return true;
    ReleaseTargets();
    return false;
}

GLuint MatteUpsampling::Run(const Inputs& in, MatteSteadiness& steadiness, float frameDt,
                            const ffglex::FullScreenQuad& quad)
{
    RunColourModel(in, quad);
    return RunUpsample(in, steadiness, frameDt, quad);
}

void MatteUpsampling::RunColourModel(const Inputs& in, const ffglex::FullScreenQuad& quad)
{
    // The 7 x 7 window's sums, across then up.
    DrawPass(mPersonSums, mSumsProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "matteTex", 0, in.matte);
        units.Bind(p, "guideTex", 1, in.guide);
    });
    // This has to follow the first draw, which fills mAllSums as well, through the second
    // attachment of mPersonSums.
    DrawPass(mPersonColour, mModelProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "personSums", 0, mPersonSums.Texture());
        units.Bind(p, "allSums", 1, mAllSums.Texture());
    });
}

GLuint MatteUpsampling::RunUpsample(const Inputs& in, MatteSteadiness& steadiness, float frameDt,
                                    const ffglex::FullScreenQuad& quad)
{
    // Begin gives the history's write side as target and its read side as previous, so the draw
    // does not sample what it is writing.
    const MatteSteadiness::Step step = steadiness.Begin(frameDt);
    DrawPass(*step.target, mUpsampleProgram, quad, [&](ffglex::FFGLShader& p, TextureUnits& units) {
        units.Bind(p, "matteTex", 0, in.matte);
        units.Bind(p, "personTex", 1, mPersonColour.Texture());
        units.Bind(p, "restTex", 2, mRestColour.Texture());
        units.Bind(p, "inputTexture", 3, in.picture);
        units.Bind(p, "prevTex", 4, step.previous);
        p.Set("maxUV", in.maxU, in.maxV);
        p.Set("fieldTexel", in.fieldTexelX, in.fieldTexelY);
        // With 0.6 kept per 1/60 s, amin is 0.4 at 60 frames per second and 1 - 0.6 x 0.6 = 0.64
        // at 30.
        p.Set("amin", step.amin);
        p.Set("warm", step.warm);
    });
    // End swaps the pair, so it must come after the draw; the texture it returns is the one just
    // written.
    return steadiness.End();
}

// Leaves the programs compiled, so a change of matte size remakes only the targets.
void MatteUpsampling::ReleaseTargets()
{
    mPersonSums.Release();
    mAllSums.Release();
    mPersonColour.Release();
    mRestColour.Release();
}

void MatteUpsampling::Release()
{
    mSumsProgram.FreeGLResources();
    mModelProgram.FreeGLResources();
    mUpsampleProgram.FreeGLResources();
    ReleaseTargets();
}

} // namespace fx::pipeline
