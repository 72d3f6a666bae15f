#include "run/interrupt_handlers.h"

#include "run/temporary_files.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#include <pthread.h>
#include <unistd.h>

namespace tarvex {

namespace {

// The state of holding, in one word so that the handler and the holders
// change it by single atomic steps, never reading one part stale while
// another thread changes the other: the count of HeldInterrupts alive (low
// 16 bits), the first signal held (the next 8), and whether the process is
// ending by a signal already (the top bit).
std::atomic<unsigned> g_state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "a signal handler changes it");

constexpr unsigned kHolders = 0xffffu;
constexpr unsigned kSignalShift = 16;
constexpr unsigned kSignalMask = 0xffu << kSignalShift;
constexpr unsigned kEnding = 1u << 31;

unsigned HeldSignal(unsigned state) { return (state & kSignalMask) >> kSignalShift; }

// Ends the process by signal, its default action, after removing the
// temporary files. Async-signal-safe throughout: unlink(2) on names recorded
// in advance, sigaction(2), raise(3), pthread_sigmask(3). The signal is
// blocked while its handler runs (and may be on a thread that holds it), so
// it is unblocked after being raised: it is delivered there and then.
void EndBy(int signal)
{
    RemoveTemporaryFiles();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    std::raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

extern "C" void OnStopSignal(int signal)
{
    unsigned state = g_state.load();
    for (;;) {
        if (state & kEnding)
            return; // another signal is ending the process already
        if ((state & kHolders) == 0) {
            if (g_state.compare_exchange_weak(state, state | kEnding)) {
                EndBy(signal);
                return;
            }
        } else if (HeldSignal(state) != 0) {
            return; // the first one held decides the status
        } else if (g_state.compare_exchange_weak(state, state | (static_cast<unsigned>(signal) << kSignalShift))) {
            return;
        }
    }
}

} // namespace

HeldInterrupts::HeldInterrupts()
{
    // A signal that is ending the process already would cut what follows;
    // wait here for the end instead of starting it.
    if (g_state.fetch_add(1) & kEnding)
        for (;;)
            ::pause();
}

HeldInterrupts::~HeldInterrupts()
{
    unsigned state = g_state.fetch_sub(1) - 1;
    while ((state & kHolders) == 0 && HeldSignal(state) != 0 && !(state & kEnding)) {
        if (g_state.compare_exchange_weak(state, kEnding)) {
            EndBy(static_cast<int>(HeldSignal(state)));
            return;
        }
    }
}

void InstallInterruptHandlers()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        // A held signal returns from the handler: the calls it interrupted
        // go on. The other stop signals wait while it runs.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int other : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace tarvex
