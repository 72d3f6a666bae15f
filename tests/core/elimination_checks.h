// What the elimination suites share: the kernel sets this processor runs, a
// scoped thread count, random numbers, and the bit-for-bit comparison.
#pragma once

#include "core/elimination_kernels.h"
#include "core/kernel_registry.h"
#include "core/thread_pool.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace elimination_checks {

// Every kernel set this processor (and build) runs, the plain one first.
inline const std::vector<const tarvex::EliminationKernels*>& KernelSets() { return tarvex::RunnableKernelSets(); }

// The core's thread count for one scope.
class ThreadCount {
public:
    explicit ThreadCount(int n) : saved_(tarvex::MaxThreads()) { tarvex::SetMaxThreads(n); }
    ~ThreadCount() { tarvex::SetMaxThreads(saved_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    int saved_;
};

using Rng = std::mt19937_64;

inline double Uniform(Rng& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
inline int Int(Rng& g, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }

inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Bit for bit. Where both operands of an operation are NaNs, IEEE 754 leaves
// open which one is passed on, and a compiler may swap the operands of a
// commutative operation: the instrumented build does so in places where the
// optimised build does not, so there a NaN only has to meet a NaN.
inline bool SameValue(double actual, double expected)
{
#ifdef TARVEX_SANITIZED
    if (std::isnan(actual) && std::isnan(expected))
        return true;
#endif
    return Bits(actual) == Bits(expected);
}

} // namespace elimination_checks
