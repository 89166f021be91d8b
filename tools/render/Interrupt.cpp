/*
 * Turns a signal into an exception thrown from ordinary code: the handler stores the number in
 * gSignal, and ThrowIfInterrupted() throws it when next called.
 */
#include "Interrupt.h"

#include "ToolError.h"

#include <csignal>
#include <cstdlib>

namespace render {
namespace {

// 0 means no signal yet. It is never reset, so every later check throws too.
volatile std::sig_atomic_t gSignal = 0;

void onSignal(int signalNumber) { gSignal = signalNumber; }

} // namespace

void InstallInterruptHandlers()
{
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        struct sigaction current { };
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

void ThrowIfInterrupted()
{
    if (gSignal != 0) throw Interrupted(gSignal);
}

void ReraiseSignal(int signalNumber)
{
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    // Reached if raise() returns, for example with the signal blocked; SIGINT then exits with 130.
    std::_Exit(128 + signalNumber);
}

} // namespace render
