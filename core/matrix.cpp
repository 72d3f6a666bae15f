#include "core/matrix.h"

#include <algorithm>

namespace tarvex {

namespace {

std::size_t ElementCount(int rows, int columns)
{
    assert(rows >= 0 && columns >= 0);
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

} // namespace

Matrix::Matrix(int rows, int columns)
    : m_data(new double[ElementCount(rows, columns)]()), m_rows(rows), m_columns(columns)
{
    const int diagonal = std::min(rows, columns);
    for (int r = 0; r < diagonal; ++r)
        SetAt(r, r, 1.0);
}

Matrix::Matrix(const Matrix& source)
    : m_data(new double[ElementCount(source.m_rows, source.m_columns)]),
      m_rows(source.m_rows),
      m_columns(source.m_columns)
{
    std::copy(source.m_data, source.m_data + ElementCount(m_rows, m_columns), m_data);
}

Matrix::~Matrix() { delete[] m_data; }

} // namespace tarvex
