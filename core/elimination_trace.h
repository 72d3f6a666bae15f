// What an elimination can tell its caller beside its result: the row
// exchanges it made, the kernel set it used and, while it runs, how far it
// has got. Filling it in
// changes no bit of the result and costs nothing measurable.
#pragma once

#include <functional>
#include <vector>

namespace tarvex {

struct EliminationTrace {
    // Filled in by the elimination: for each step t from 0 to n - 2, the row
    // exchanged with row t at that step (t itself where none was). An
    // exchange at step t happens only where a(t, t) was exactly zero; where
    // no row below had a non-zero element either, the entry is t and the
    // zero stays on the diagonal.
    std::vector<int> exchangedWith;

    // Filled in by the elimination: the name of the kernel set that did its
    // work ("avx2-4x12-d1"; after a trial that chose, the chosen one).
    const char* kernels = "";

    // Set by the caller, may be empty: called on the calling thread as the
    // elimination advances with the fraction of its arithmetic done so far
    // (0 to 1, never decreasing, 1 at the end).
    std::function<void(double)> progress;
};

} // namespace tarvex
