// Process-wide pool of full-size RGBA8 targets, keyed by GL context and size, so that
// instances drawing at the same size in one context share one target.
#pragma once

#include "ffgl/RenderTarget.h"

namespace fx {

struct SharedTargetEntry {
    void* context = nullptr;
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    int references = 1;
    ffglex::RenderTarget target;
};

// What an instance keeps: a pointer into the pool, null when it holds nothing.
using SharedTargetHolder = SharedTargetEntry*;

// Points the holder at a target of this size in the current context, sharing one
// that exists; false (holder empty) when no target can be made.
bool AcquireSharedTarget(SharedTargetHolder& holder, int width, int height);
// Drops the holder's reference; the last one frees the target.
void ReleaseSharedTarget(SharedTargetHolder& holder);

size_t SharedTargetPoolSize();

} // namespace fx
