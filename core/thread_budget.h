// How many threads a region of the blocked elimination takes: one more
// only for each workPerThread element updates it has (a thread costs tens
// of microseconds to wake and wait for), and never more than the
// elimination may use. Internal to the core.
#pragma once

#include <algorithm>

namespace tarvex {

struct ThreadBudget {
    int threads; // at most
    long workPerThread;

    int For(long work) const { return static_cast<int>(std::clamp<long>(work / workPerThread, 1, threads)); }
};

} // namespace tarvex
