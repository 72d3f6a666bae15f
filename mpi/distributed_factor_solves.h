// Solves with the factors the grid's elimination leaves (EliminateDistributed:
// U on and above the diagonal, each row's divisors below it, the exchanges
// beside), with A and with A's transpose, for the condition estimate and
// for refinement on the grid. Every solve is collective and gives every
// process the whole solution, bit for bit what the same solve with the
// core's kept factors (core/factorisation.h) gives, whatever the grid, its
// block size and the process count.
//
// The factors are copied once into bands of whole rows, the bands of the
// core's rough solves (kBlock rows counted from the last row), dealt round
// the processes. Each row's chain of operations (its steps in order, its
// sum in the core's order) then stays on one process, and each band's
// results go to every process as soon as they are out: in a solve with A
// every process takes its rows through the steps of a band once the band's
// quotients are out, and adds a band's part to its rows' sums once the
// band's x are out; in one with A's transpose every process takes its rows
// through a band's steps and the band's sums gather, in the core's order,
// where the band above needs them. The system's blocks of rows are let go
// as the bands are filled, so that each process holds its share of the
// factors about once all along.
#pragma once

#include "core/vector.h"
#include "mpi/distributed_system.h"
#include "mpi/process_grid.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tarvex {

class GridFactors {
public:
    // The factors system holds after EliminateDistributed, with the
    // exchanges it returned (collective). The system's rows are let go as
    // they are copied (DistributedSystem::RestoreRows gives room again);
    // on one process, which holds every row whole, they are not copied, and
    // system must outlive the object. grid must outlive it. Throws std::bad_alloc on every process
    // when one has no room for its bands.
    GridFactors(const ProcessGrid& grid, DistributedSystem& system, const std::vector<int>& exchanges);

    int Order() const { return static_cast<int>(m_order); }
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
    void BackRoughly(const double* const* w, double* const* x) const;
    void Back(const double* w, double* x) const;

    std::int64_t BandFirst(std::int64_t band) const;
    std::int64_t BandEnd(std::int64_t band) const { return BandFirst(band + 1); }
    int Owner(std::int64_t band) const { return static_cast<int>(band % m_grid.size()); }
    bool Mine(std::int64_t band) const { return Owner(band) == m_grid.rank(); }
    // Row r of a band of this process: n elements.
    const double* Row(std::int64_t r) const;

    const ProcessGrid& m_grid;
    std::int64_t m_order;
    std::int64_t m_lead;  // rows of the first band (a whole band where the order is a multiple)
    std::int64_t m_bands; // bands in all
    std::vector<int> m_exchanges;
    std::vector<double> m_diagonal;
    std::vector<std::int64_t> m_offsets; // where each band of this process starts in m_rows (-1: another's)
    std::unique_ptr<double[]> m_rows;
    const DistributedSystem* m_whole = nullptr; // one process alone: the system's rows themselves
};

} // namespace tarvex
