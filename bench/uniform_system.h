// The benchmarks' typical dense system, made alike wherever it is timed.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <random>

namespace bench {

// A typical dense system: A and b uniform in [-1, 1), no zero pivots, the
// same numbers on every run (seed 42, A row by row with b(r) after row r).
inline void UniformSystem(tarvex::Matrix& a, tarvex::Vector& b)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int r = 0; r < a.m_rows; ++r) {
        for (int c = 0; c < a.m_columns; ++c)
            a.SetAt(r, c, unit(random));
        b.SetAt(r, unit(random));
    }
}

} // namespace bench
