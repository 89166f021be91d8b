#include "fx/pipeline/MainPass.h"

#include "fx/ShaderAssembly.h"
#include "fx/pipeline/InertiaTiles.h"
#include "fx/pipeline/PassDraw.h"

#include <cmath>
#include <optional>

namespace fx::pipeline {
namespace {

// Texture units of the main pass.
enum MainUnit {
    kUnitInput = 0,
    kUnitMask = 1,
    kUnitMotion = 3,
    kUnitPre = 4,
    kUnitPhys = 5,
    kUnitReveal = 6,
    kUnitState = 8,
    kUnitEcho0 = 9,
    kUnitTiles = 13,
    kUnitDisplacement = 14,
    kUnitInertia = 15,
};

constexpr const char* kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

// Every uniform Run and bindMemory set, looked up at GL initialisation.
constexpr const char* kPassUniforms[] = {
    "inputTexture", "maxUV",        "fieldTexel", "resolution", "maskField",    "beatClock",  "motionField",
    "physField",    "revealField",  "preTex",     "preTexel",   "stateTex",     "stateTexel", "stateDt",
    "echoTex0",     "echoTex1",     "echoTex2",   "echoTex3",   "echoAge",      "echoCount",  "fxDisplacement",
    "inertiaField", "fxInertiaPre", "fxTileRole", "fxTiles",    "fxPersonMatte"};

// Variant i leaves out: bit 0 the studio relief, bit 1 the motion reveal, bit 2 the
// light relief, bit 3 the generic inertia.
constexpr const char* kFeatureNames[kMainVariantBits] = {"no studio 3D", "no reveal", "no light relief", "no inertia"};

std::string variantLabel(int index)
{
    std::string label = "effect (";
    for (int bit = 0; bit < kMainVariantBits; ++bit) {
        if (!(index & (1 << bit))) continue;
        if (label.back() != '(') label += ", ";
        label += kFeatureNames[bit];
    }
    return label + ")";
}

// The effect-memory textures, where this frame has them.
void bindMemory(const MemoryTextures& memory, ffglex::FFGLShader& program, TextureUnits& units)
{
    if (memory.pre) {
        units.Bind(program, "preTex", kUnitPre, memory.pre);
        program.Set("preTexel", memory.preTexel[0], memory.preTexel[1]);
    }
    if (memory.state) {
        units.Bind(program, "stateTex", kUnitState, memory.state);
        program.Set("stateTexel", memory.stateTexel[0], memory.stateTexel[1]);
        program.Set("stateDt", memory.stateDt);
    }
    if (memory.echoCount > 0) {
        for (int i = 0; i < 4; ++i) units.Bind(program, kEchoSamplers[i], kUnitEcho0 + i, memory.echo[i]);
        program.Set("echoAge", memory.echoAge[0], memory.echoAge[1], memory.echoAge[2], memory.echoAge[3]);
        program.Set("echoCount", memory.echoCount);
    }
}

// Looks up, with the program current, every location the frame will set on it.
void findUniforms(ffglex::FFGLShader& program, ffglqs::Plugin& effect)
{
    ffglex::ScopedProgram use(program.GetGLID());
    effect.SendDefaultUniforms(program);
    effect.SendParams(program);
    for (const char* name : kPassUniforms) program.FindUniform(name);
}

} // namespace

bool MainPass::Ensure(ffglex::FFGLShader& program, const std::string& vertexSource, const std::string& fragmentSource,
                      ffglqs::Plugin& effect)
{
    if (!program.IsReady()) return false;
    findUniforms(program, effect);
    for (int index = 1; index <= kMainVariantCount; ++index) {
        ffglex::FFGLShader& variant = mVariants[index - 1];
        const std::string text = WithoutMainFeatures(fragmentSource, index & 1, index & 2, index & 4, index & 8);
        // A text that leaves out nothing more than its counterpart with the inertia is
        // not needed: without generic inertia that counterpart is drawn anyway.
        const bool redundant = (index & 8) &&
            text == WithoutMainFeatures(fragmentSource, index & 1, index & 2, index & 4, false);
        if (text == fragmentSource || redundant || !variant.Compile(vertexSource, text, variantLabel(index))) continue;
        findUniforms(variant, effect);
    }
    mConditional = GLEW_VERSION_4_5 || GLEW_ARB_conditional_render_inverted;
    // The tiles are placed by vertex number (ffgl/NumberedVertices.h).
    mTileVertices.Initialise(6 * kInertiaTileColumns * kInertiaTileRows, "inertia tiles");
    return true;
}

ffglex::FFGLShader* MainPass::ProgramFor(const FrameValues& f, ffglex::FFGLShader& program, bool withoutInertia)
{
    // The wrapper's own conditions, on the same values its uniforms hold.
    const bool studio = f.params.studio3D > 0.001f;
    const bool reveal = f.params.motionMode > 0.5f && f.params.motion > 0.001f;
    const int features = (studio ? 0 : 1) | (reveal ? 0 : 2) | (f.params.lightRelief ? 0 : 4);
    const int index = features | (withoutInertia ? 8 : 0);
    if (index == 0) return &program;
    if (mVariants[index - 1].IsReady()) return &mVariants[index - 1];
    // A variant that did not build: the whole program draws the same picture.
    return withoutInertia ? nullptr : &program;
}

void MainPass::Release()
{
    mTileVertices.Release();
    for (ffglex::FFGLShader& variant : mVariants) variant.FreeGLResources();
}

void MainPass::Run(const FrameValues& f, ffglex::RenderTarget* target, ffglex::FFGLShader& effectProgram,
                   const MainPassSwitches& switches, MainPassHooks& hooks, const ffglex::FullScreenQuad& quad,
                   ffglqs::Plugin& effect)
{
    // 1-3. The chosen target, cleared, or the host's framebuffer with the saved viewport.
    std::optional<ffglex::ScopedFramebuffer> framebuffer;
    if (target) {
        framebuffer.emplace(target->Framebuffer());
        glViewport(0, 0, target->Width(), target->Height());
        static const GLfloat kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, kZero);
    } else {
        f.restoreViewport();
    }

    // 4. Main program with every input it may read.
    const auto bindInputs = [&](ffglex::FFGLShader& program, TextureUnits& units) {
        if (&program != &effectProgram) {
            effect.SendDefaultUniforms(program);
            effect.SendParams(program);
        }
        units.Bind(program, "inputTexture", kUnitInput, f.currentInput);
        program.Set("maxUV", f.maxU, f.maxV);
        program.Set("fieldTexel", f.fieldTexelX, f.fieldTexelY);
        if (target)
            program.Set("resolution", static_cast<float>(target->Width()), static_cast<float>(target->Height()));
        units.Bind(program, "maskField", kUnitMask, f.fields.mask);
        program.Set("fxPersonMatte", f.PersonMatteFlag());
        program.Set("beatClock", f.beatClock);
        if (f.fields.motion) units.Bind(program, "motionField", kUnitMotion, f.fields.motion);
        units.Bind(program, "physField", kUnitPhys, f.fields.physics);
        // Without a history (program rejected, targets not made) the sampler still gets its
        // own unit, empty, so the wrapper reads "nothing moves" instead of whatever texture
        // unit 0 or another instance's binding holds.
        if (switches.motionReveal) units.Bind(program, "revealField", kUnitReveal, f.fields.reveal);
        bindMemory(f.memory, program, units);
        if (switches.genericInertia) {
            if (f.fields.displacement) units.Bind(program, "fxDisplacement", kUnitDisplacement, f.fields.displacement);
            if (f.fields.inertia) units.Bind(program, "inertiaField", kUnitInertia, f.fields.inertia);
            program.Set("fxInertiaPre", f.fields.inertia ? 1.0f : 0.0f);
        }
    };

    // Where the inertia probe ran, the GPU picks between the program with the inertia
    // taps, when some displacement texel can move a pixel, and the same program without
    // them. With the inertia tiles, a frame that moves draws only the tiles the taps can
    // move with them, and the others without. Not with a brand kit, whose hook sets uniforms on the one program it is
    // given; nor for an Inertia that would turn a zero displacement into something else
    // (0 x Inf).
    ffglex::FFGLShader& program = *ProgramFor(f, effectProgram, false);
    ffglex::FFGLShader* still = nullptr;
    if (switches.genericInertia && !switches.brandKit && f.fields.inertiaMoves && mConditional &&
        std::isfinite(f.params.inertia))
        still = ProgramFor(f, effectProgram, true);

    ffglex::ScopedProgram use(program.GetGLID());
    TextureUnits units;
    bindInputs(program, units);

    // The programs keep their uniforms between frames: every draw sets its role.
    const auto drawTiles = [&](ffglex::FFGLShader& p, float role) {
        p.Set("fxTileRole", role);
        units.Bind(p, "fxTiles", kUnitTiles, f.fields.inertiaTiles);
        mTileVertices.Draw();
    };
    const bool tiles = still && f.fields.inertiaTiles && mTileVertices.IsReady();
    program.Set("fxTileRole", 0.0f);

    // 5. Hooks around the draw: one draw, or the pair of which the GPU draws one.
    hooks.BeforeDraw(program.GetGLID());
    if (still) {
        glBeginConditionalRender(f.fields.inertiaMoves, GL_QUERY_WAIT);
        if (tiles) {
            drawTiles(program, 1.0f);
            glUseProgram(still->GetGLID());
            bindInputs(*still, units);
            drawTiles(*still, 2.0f);
        } else {
            quad.Draw();
        }
        glEndConditionalRender();
        glUseProgram(still->GetGLID());
        bindInputs(*still, units);
        still->Set("fxTileRole", 0.0f);
        glBeginConditionalRender(f.fields.inertiaMoves, GL_QUERY_WAIT_INVERTED);
        quad.Draw();
        glEndConditionalRender();
        glUseProgram(program.GetGLID());
    } else {
        quad.Draw();
    }
    hooks.AfterDraw();

    // 6. Unbind, back to the host's framebuffer.
    units.UnbindAll();
    framebuffer.reset();
}

} // namespace fx::pipeline
