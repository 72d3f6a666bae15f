// Writing a run's solution: x, one value per line with 15 significant
// digits, to its file (replaced only once complete) or to memory
// (run/run_sources.h).
#pragma once

#include "core/vector.h"
#include "run/run_observer.h"
#include "run/run_sources.h"

#include <cstddef>

namespace tarvex {

// Writes x to the sink; throws the run's DataFileError when the file cannot
// be written. The observer (when not null) is told the share of the k
// solutions written, this being solution j.
void WriteSolution(const SolutionSink& sink, const Vector& x, RunObserver* observer, std::size_t j, std::size_t k);

} // namespace tarvex
