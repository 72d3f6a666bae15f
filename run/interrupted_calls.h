// System calls retried when a signal interrupts them. A signal whose handler
// was installed without SA_RESTART (a profiler's timer, libFuzzer's alarm, a
// host program's own handler) makes a blocking call fail with EINTR before
// it has done anything: opening a named pipe before its writer comes, a read
// or a write waiting on a pipe, a flush to a slow disk. Such a call is simply
// made again.
#pragma once

#include <cerrno>

namespace tarvex {

// Calls call() until it returns anything but -1 with errno EINTR; returns
// that result (errno as the last call left it).
template <typename Call>
auto RetryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

} // namespace tarvex
