// GL names mean something only in the context that made them: deleting one with another
// context current deletes whatever that context calls by the same number. Every GL
// object of the module is released through here: with its own context current it is
// deleted at once, otherwise it is kept on that context's list and deleted the next
// time that context is current in a call of the module.
#pragma once

#include <GL/glew.h>

#include <cstddef>

namespace ffglex {

enum class GlKind { Texture, Framebuffer, Buffer, VertexArray, Program, Shader, Query };

// Deletes `name` now when `context` is current on this thread, else keeps it for that
// context. Name 0 is ignored; a null context (made with none current) is never current.
void ReleaseInContext(void* context, GlKind kind, GLuint name);

// Deletes what is kept for the context current on this thread. Without one, or with
// nothing kept anywhere, it makes no GL call.
void ReleaseKeptForCurrentContext();

// Names kept for contexts that were not current when they were released.
size_t KeptNameCount();

} // namespace ffglex
