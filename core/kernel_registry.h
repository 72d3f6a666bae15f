// The one list of kernel sets. The selection (core/kernel_selection.h), the
// tests, the benchmarks and the fuzz build all take their sets from here, so
// a set added to its instruction set's table (core/kernel_tables.h) is
// measured, tested and benchmarked with no other change.
#pragma once

#include "core/elimination_kernels.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// Every set built in, runnable here or not: plain, then AVX2, then AVX-512.
const std::vector<const EliminationKernels*>& AllKernelSets();

// The sets this processor runs, in the same order.
const std::vector<const EliminationKernels*>& RunnableKernelSets();

// The portable set: plain loops, true division only. Always runnable.
const EliminationKernels& PlainKernels();

// The set taken where nothing is measured: the first set of the widest
// instruction set this processor runs.
const EliminationKernels& DefaultKernels();

// The runnable set of that name ("avx2-4x8-d1"), or null.
const EliminationKernels* FindKernels(std::string_view name);

// The runnable sets a request names: one set by its full name, or every set
// of an instruction set by its name ("plain", "avx2", "avx512"). Empty when
// the request names none this processor runs.
std::vector<const EliminationKernels*> RequestedKernelSets(std::string_view request);

// Why a request names no set this processor runs, with the names it takes:
// "TARVEX_KERNELS=\"avx3\" names no kernel set this processor runs; it runs
// plain, avx2 (every set of an instruction set) or one set: plain-4x8,
// avx2-4x12-d1, ...", and the built-in sets it cannot run, if any.
std::string UnknownKernelsMessage(std::string_view request);

} // namespace tarvex
