// Names GL objects for GPU debuggers and API traces, so that a capture shows "mask
// field" instead of a number. Does nothing where the context lacks KHR_debug.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// `kind` is GL_PROGRAM, GL_TEXTURE, GL_FRAMEBUFFER, ...; null or empty labels are skipped.
void LabelObject(GLenum kind, GLuint name, const char* label);

} // namespace ffglex
