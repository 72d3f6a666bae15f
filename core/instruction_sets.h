// The instruction sets the vector kernels are written for, named per
// function by a target attribute: every file builds for the baseline
// processor with g++ and clang alike, and a kernel runs only where
// InstructionSetRuns says the processor has its set.
#pragma once

#include "core/elimination_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define TARVEX_HAVE_X86_KERNELS 1
#define TARVEX_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define TARVEX_TARGET_AVX512 __attribute__((target("avx2,fma,avx512f,avx512dq")))
#endif

namespace tarvex {

// True when this processor (and the build) runs the instruction set.
bool InstructionSetRuns(InstructionSet isa);

} // namespace tarvex
