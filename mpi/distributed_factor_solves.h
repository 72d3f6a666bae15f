// Solves with the factors the grid's elimination leaves (EliminateDistributed:
// U on and above the diagonal, each row's divisors below it, the exchanges
// beside), with A and with A's transpose, for the condition estimate and
// for refinement on the grid. Every solve is collective and gives every
// process the whole solution, bit for bit what the same solve with the
// core's kept factors (core/factorisation.h) gives, whatever the grid and
// the block size: each band of rows (or of columns) is gathered whole on
// one process, which takes the core's operations on it in the core's order,
// and the band's results go to every process before the next band. The
// bands' process goes round the grid, so each process works through about
// 1/P of the factors in each solve.
#pragma once

#include "core/vector.h"
#include "mpi/distributed_system.h"
#include "mpi/process_grid.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarvex {

class GridFactors {
public:
    // The factors system holds after EliminateDistributed, with the
    // exchanges it returned (collective: the diagonal goes to every
    // process). system and grid must outlive the object; system is read,
    // never changed.
    GridFactors(const ProcessGrid& grid, const DistributedSystem& system, const std::vector<int>& exchanges);

    int Order() const { return static_cast<int>(m_system.order()); }
    // An exactly zero or NaN element on U's diagonal: solves give infinities
    // or NaNs.
    bool HasUnusablePivot() const;
    // U's diagonal, on every process.
    const std::vector<double>& Diagonal() const { return m_diagonal; }

    // x with A x = b, bit for bit Factorisation::Solve: the method's steps
    // carried to b, then its back substitution by reciprocals.
    Vector Solve(const Vector& b) const;
    // Factorisation::SolveRoughly's x, for estimates.
    Vector SolveRoughly(const Vector& b) const;
    std::pair<Vector, Vector> SolveRoughly(const Vector& b, const Vector& c) const;
    // Factorisation::SolveTransposed's y with A^T y = c, for estimates.
    Vector SolveTransposed(const Vector& c) const;

private:
    template <int V>
    void Forward(double* const* w) const;
    template <int V>
    void Back(const double* const* w, double* const* x, bool rough) const;
    // Elements (r, c), r in [r0, r1), c in [c0, c1), of the factors, row
    // after row, on world rank root (empty elsewhere).
    std::vector<double> Gather(std::int64_t r0, std::int64_t r1, std::int64_t c0, std::int64_t c1, int root) const;
    // The process that takes the band of rows beginning at row r0.
    int BandWorker(std::int64_t band) const;

    const ProcessGrid& m_grid;
    const DistributedSystem& m_system;
    std::vector<int> m_exchanges;
    std::vector<double> m_diagonal;
};

} // namespace tarvex
