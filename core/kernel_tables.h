// The kernel sets of each instruction set, each table defined in the file of
// its micro-kernels; core/kernel_registry.h joins them into the one list.
// Adding a shape is one line in its table.
#pragma once

#include "core/elimination_kernels.h"
#include "core/instruction_sets.h"

#include <span>

namespace tarvex {

std::span<const EliminationKernels> PlainKernelSets();
std::span<const EliminationKernels> Avx2KernelSets();   // empty where the build has no x86 kernels
std::span<const EliminationKernels> Avx512KernelSets(); // likewise

} // namespace tarvex
