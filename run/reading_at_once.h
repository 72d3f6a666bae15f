// Two reads done at once, each on a thread of its own, while the calling
// thread passes on to the run's observer what they tell theirs. A run reads
// a matrix and a column that both arrive through pipes this way, so that
// their writer may send them in any order (all of A then b, b then A, a row
// of A and an element of b in turn) without either pipe filling up while
// the run waits on the other; the observer is still called on the run's
// thread alone, also while both reads are blocked.
#pragma once

#include "run/run_observer.h"

#include <functional>

namespace tarvex {

// Calls first(relay) and second(relay) on two threads of their own and
// returns when both have returned; relay is an observer whose calls reach
// observer (when not null) on the calling thread, progress as its latest
// value, waits in order. An exception of either is thrown here once both
// have ended (the one thrown first when both threw). Where the system gives no
// thread, the two are called here, one after the other, with observer.
void ReadAtOnce(const std::function<void(RunObserver*)>& first, const std::function<void(RunObserver*)>& second,
                RunObserver* observer);

} // namespace tarvex
