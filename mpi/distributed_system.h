// The augmented matrix [A | B] of a run (n rows, n + k columns: A and its k
// right-hand sides) distributed block-cyclically over a process grid, as
// ScaLAPACK lays out a matrix: this process's blocks, row-major, and a copy
// of its blocks of A as read, for the residual.
#pragma once

#include "mpi/block_cyclic.h"
#include "mpi/process_grid.h"

#include <cstdint>
#include <memory>

namespace tarvex {

class DistributedSystem {
public:
    // Room for this process's blocks, not set. Throws std::bad_alloc.
    DistributedSystem(const ProcessGrid& grid, std::int64_t order, int rightHandSides, std::int64_t blockSize);

    std::int64_t order() const { return m_order; }
    int rightHandSides() const { return m_rightHandSides; }
    std::int64_t blockSize() const { return m_rows.blockSize; }
    const BlockCyclic& rows() const { return m_rows; }
    const BlockCyclic& columns() const { return m_columns; } // over n + k columns
    // Local columns that belong to A (the first ones: B's come after).
    std::int64_t localColumnsOfA() const { return m_columnsOfA; }

    double* Row(std::int64_t localRow) { return m_data.get() + localRow * m_columns.LocalCount(); }
    const double* Row(std::int64_t localRow) const { return m_data.get() + localRow * m_columns.LocalCount(); }
    // The row of A as read (localColumnsOfA elements), once KeepOriginal ran.
    const double* OriginalRow(std::int64_t localRow) const { return m_original.get() + localRow * m_columnsOfA; }
    // Copies the blocks of A as they are now, before the elimination.
    void KeepOriginal();

private:
    std::int64_t m_order;
    int m_rightHandSides;
    BlockCyclic m_rows;
    BlockCyclic m_columns;
    std::int64_t m_columnsOfA;
    std::unique_ptr<double[]> m_data;
    std::unique_ptr<double[]> m_original;
};

} // namespace tarvex
