// Counts the GL calls a frame makes that create objects, look up uniform locations or
// read data back to the CPU. Installed after the entry points are loaded: GLEW's
// function pointers are replaced by counting forwarders, and the few GL 1.x functions
// that are linked directly are interposed by this program's own definitions.
#pragma once

namespace bench {

struct GlCallCounts {
    unsigned long long objectsCreated = 0;
    unsigned long long uniformLookups = 0;
    unsigned long long readbacks = 0;
};

void InstallGlCallCounter();
GlCallCounts GlCalls();

} // namespace bench
