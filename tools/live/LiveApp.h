// The live host's run: the input opened, the window, the decoder's thread, the module
// and the panel, then the loop (poll, render the effect when a frame is due, run the
// script's due actions, draw the picture and the panel, show) until Esc, the window's
// close button, --frames or a script's quit.
#pragma once

#include "LiveOptions.h"

namespace live {

// Throws a tool error.
int RunLive(const Options& options);

} // namespace live
