// The augmented matrix [A | B] of a run (n rows, n + k columns: A and its k
// right-hand sides) distributed block-cyclically over a process grid, as
// ScaLAPACK lays out a matrix: this process's blocks, row-major (each block
// of rows in an array of its own, so that it can be let go on its own), and
// a copy of its blocks of A as read, for the residual.
#pragma once

#include "mpi/block_cyclic.h"
#include "mpi/process_grid.h"

#include <cstdint>
#include <memory>
#include <vector>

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

    // Local row localRow (from 0 to the local row count, which gives the
    // end of the last row).
    double* Row(std::int64_t localRow) { return RowIn(localRow); }
    const double* Row(std::int64_t localRow) const { return RowIn(localRow); }
    // Lets go of the storage of this process's blocks of rows that lie
    // wholly above global row `end`: their rows are not to be read or
    // written again until RestoreRows.
    void ReleaseRowsAbove(std::int64_t end);
    // Room again for every block of rows let go, not set. Throws
    // std::bad_alloc.
    void RestoreRows();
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
    double* RowIn(std::int64_t localRow) const;
    void AllocateBlock(std::size_t block);

    std::vector<std::unique_ptr<double[]>> m_blocks; // one per local block of rows
    std::unique_ptr<double[]> m_none;                // where a process without rows points
    std::unique_ptr<double[]> m_original;
};

} // namespace tarvex
