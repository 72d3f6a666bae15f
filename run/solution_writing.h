// Writing a run's solution: x, one value per line with 15 significant
// digits, to its file (replaced only once complete) or to memory
// (run/run_sources.h). A file whose name ends in ".npy" receives x as
// NumPy's .npy file instead: a float64 array of shape (n,), every bit of
// every element as it is.
#pragma once

#include "core/vector.h"
#include "run/run_basics.h"
#include "run/run_observer.h"
#include "run/run_sources.h"

#include <cstddef>

namespace tarvex {

// Writes x to the sink; throws the run's DataFileError when the file cannot
// be written. The observer (when not null) is told the share of the k
// solutions written, this being solution j. infNan says how a text file
// writes infinities and NaNs.
void WriteSolution(const SolutionSink& sink, const Vector& x, RunObserver* observer, std::size_t j, std::size_t k,
                   InfNanForm infNan = InfNanForm::Original);

} // namespace tarvex
