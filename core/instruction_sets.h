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

// Every function defined between BEGIN and TARVEX_TARGET_REGION_END is
// compiled for the instruction set, also the templates of a header
// included there (core/row_loops.h): a template cannot take a target
// attribute from its arguments. Only headers already included before may
// be included again inside.
#if defined(__clang__)
#define TARVEX_TARGET_REGION_AVX2_BEGIN                                                                                \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define TARVEX_TARGET_REGION_AVX512_BEGIN                                                                              \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,fma,avx512f,avx512dq\"))), apply_to = function)")
#define TARVEX_TARGET_REGION_END _Pragma("clang attribute pop")
#else
#define TARVEX_TARGET_REGION_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define TARVEX_TARGET_REGION_AVX512_BEGIN                                                                              \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma,avx512f,avx512dq\")")
#define TARVEX_TARGET_REGION_END _Pragma("GCC pop_options")
#endif
#endif

namespace tarvex {

// True when this processor (and the build) runs the instruction set.
bool InstructionSetRuns(InstructionSet isa);

} // namespace tarvex
