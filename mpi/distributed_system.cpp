#include "mpi/distributed_system.h"

#include <algorithm>

namespace tarvex {

DistributedSystem::DistributedSystem(const ProcessGrid& grid, std::int64_t order, int rightHandSides,
                                     std::int64_t blockSize)
    : m_order(order),
      m_rightHandSides(rightHandSides),
      m_rows{order, blockSize, grid.rows(), grid.myRow()},
      m_columns{order + rightHandSides, blockSize, grid.columns(), grid.myColumn()}
{
    m_columnsOfA = m_columns.LocalBelow(order);
    // At least one element, so that every pointer is valid.
    m_none.reset(new double[1]);
    m_blocks.resize(static_cast<std::size_t>((m_rows.LocalCount() + blockSize - 1) / blockSize));
    RestoreRows();
}

void DistributedSystem::AllocateBlock(std::size_t block)
{
    const std::int64_t rows =
        std::min(m_rows.blockSize, m_rows.LocalCount() - static_cast<std::int64_t>(block) * m_rows.blockSize);
    m_blocks[block].reset(new double[std::max<std::int64_t>(1, rows * m_columns.LocalCount())]);
}

void DistributedSystem::RestoreRows()
{
    for (std::size_t block = 0; block < m_blocks.size(); ++block)
        if (!m_blocks[block])
            AllocateBlock(block);
}

void DistributedSystem::ReleaseRowsAbove(std::int64_t end)
{
    for (std::size_t block = 0; block < m_blocks.size(); ++block) {
        const std::int64_t first = static_cast<std::int64_t>(block) * m_rows.blockSize;
        const std::int64_t last = std::min(m_rows.LocalCount(), first + m_rows.blockSize) - 1;
        if (m_rows.Global(last) < end)
            m_blocks[block].reset();
    }
}

double* DistributedSystem::RowIn(std::int64_t localRow) const
{
    const std::int64_t nb = m_rows.blockSize;
    const std::size_t block = static_cast<std::size_t>(localRow / nb);
    if (block < m_blocks.size())
        return m_blocks[block].get() + (localRow % nb) * m_columns.LocalCount();
    // The end of the last row.
    if (m_blocks.empty())
        return m_none.get();
    return RowIn(localRow - 1) + m_columns.LocalCount();
}

void DistributedSystem::KeepOriginal()
{
    const std::int64_t rows = m_rows.LocalCount();
    m_original.reset(new double[std::max<std::int64_t>(1, rows * m_columnsOfA)]);
    for (std::int64_t r = 0; r < rows; ++r)
        std::copy(Row(r), Row(r) + m_columnsOfA, m_original.get() + r * m_columnsOfA);
}

} // namespace tarvex
