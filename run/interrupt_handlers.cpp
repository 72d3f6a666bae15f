#include "run/interrupt_handlers.h"

#include "run/temporary_files.h"

#include <csignal>
#include <initializer_list>

namespace tarvex {

namespace {

// Async-signal-safe throughout: unlink(2) on names recorded in advance, then
// raise(3). The handler was reset to the default on entry (SA_RESETHAND), so
// the signal, raised again, ends the process once the handler returns.
extern "C" void OnStopSignal(int signal)
{
    RemoveTemporaryFiles();
    std::raise(signal);
}

} // namespace

void InstallInterruptHandlers()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace tarvex
