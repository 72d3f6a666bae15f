// What the elimination suites share: the kernel sets this processor runs, a
// scoped thread count, random numbers, and the bit-for-bit comparison.
#pragma once

#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/kernel_registry.h"
#include "core/thread_pool.h"

#include <functional>
#include <ostream>
#include <string>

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

// A kind of matrix for the differential suites: element (row, column) of a
// matrix of order n.
struct MatrixKind {
    const char* name;
    std::function<double(Rng&, int row, int column, int n)> element;
};

// Block sizes small enough that small orders cross many panel, base and
// tile boundaries, sizes that divide nothing, and this machine's own.
inline std::vector<tarvex::EliminationBlocking> TestBlockings(const tarvex::EliminationKernels& k)
{
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    return {
        {1, 1, mr, nr, 1},         // every pivot a panel of its own
        {5, 2, 2 * mr, 2 * nr, 1}, // sizes that divide nothing
        {12, 3, 3 * mr, nr, 1},    {40, 7, mr, 3 * nr, 1},
        tarvex::CachedBlocking(), // this machine's
    };
}

// A kernel set's name as a test's name (no dashes).
inline std::string TestNameOf(const tarvex::EliminationKernels* kernels)
{
    std::string name = kernels->name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

} // namespace elimination_checks

namespace tarvex {
// GoogleTest lists a parameter by its printed value, which for a pointer is an
// address that differs from build to build; the set's name is stable.
inline void PrintTo(const EliminationKernels* kernels, std::ostream* out) { *out << kernels->name; }
} // namespace tarvex
