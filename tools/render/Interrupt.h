// Ctrl-C (SIGINT), SIGTERM and SIGHUP end a render cleanly: the handler only records the
// signal; the frame loop notices it between frames and unwinds, removing unfinished files.
#pragma once

namespace render {

void InstallInterruptHandlers();

// Throws Interrupted when a signal arrived since the handlers were installed.
void ThrowIfInterrupted();

// After clean-up: ends the process by the same signal, so the caller's shell sees it.
[[noreturn]] void ReraiseSignal(int signalNumber);

} // namespace render
