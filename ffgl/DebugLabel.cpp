#include "ffgl/DebugLabel.h"

namespace ffglex {

void LabelObject(GLenum kind, GLuint name, const char* label)
{
    // The entry point is null when neither GL 4.3 nor KHR_debug provided it.
    if (!name || !label || !*label || !glObjectLabel) return;
    glObjectLabel(kind, name, -1, label);
}

} // namespace ffglex
