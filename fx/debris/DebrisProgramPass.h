// What the debris passes share: one program, the pass vertex stage with a fragment text,
// compiled on first need under the pass's label (its name in compile errors and GPU
// debuggers), and released with the layer.
#pragma once

#include "ffgl/FFGLShader.h"
#include "fx/shaders/PassVertex.h"

#include <string>

namespace fx::debris {

class DebrisProgramPass {
public:
    bool Ensure(const std::string& fragmentSource)
    {
        return mProgram.IsReady() || mProgram.Compile(fx::shaders::kPassVertexSource, fragmentSource, mLabel);
    }
    bool IsReady() const { return mProgram.IsReady(); }
    void Release() { mProgram.FreeGLResources(); }

protected:
    explicit DebrisProgramPass(const char* label) : mLabel(label) { }

    ffglex::FFGLShader mProgram;

private:
    const char* mLabel;
};

} // namespace fx::debris
