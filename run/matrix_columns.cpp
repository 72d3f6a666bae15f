#include "run/matrix_columns.h"

namespace tarvex {

Vector ColumnOf(const Matrix& m, int c)
{
    Vector v(m.m_rows);
    for (int r = 0; r < m.m_rows; ++r)
        v.SetAt(r, m.GetAt(r, c));
    return v;
}

Matrix BlockOf(const std::vector<Vector>& columns)
{
    const int n = columns.front().m_count;
    const int k = static_cast<int>(columns.size());
    Matrix block(n, k);
    for (int j = 0; j < k; ++j)
        for (int r = 0; r < n; ++r)
            block.SetAt(r, j, columns[static_cast<std::size_t>(j)].GetAt(r));
    return block;
}

} // namespace tarvex
