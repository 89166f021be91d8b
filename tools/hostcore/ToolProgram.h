// The tools' own small GL programs (the window's picture, the benchmark's passthrough):
// compiled and linked in the current context.
#pragma once

#include <GL/glew.h>

namespace render {

// Links a program from the two stages' texts. Throws a failure that names `what` and
// carries the driver's message; nothing is left behind then.
GLuint BuildToolProgram(const char* vertexText, const char* fragmentText, const char* what);

} // namespace render
