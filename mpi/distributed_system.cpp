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
    m_data.reset(new double[std::max<std::int64_t>(1, m_rows.LocalCount() * m_columns.LocalCount())]);
}

void DistributedSystem::KeepOriginal()
{
    const std::int64_t rows = m_rows.LocalCount();
    m_original.reset(new double[std::max<std::int64_t>(1, rows * m_columnsOfA)]);
    for (std::int64_t r = 0; r < rows; ++r)
        std::copy(Row(r), Row(r) + m_columnsOfA, m_original.get() + r * m_columnsOfA);
}

} // namespace tarvex
