// Matrix: a row-major block of IEEE double values; element (r, c) is
// m_data[r * m_columns + c]. The system's matrices are square; a block of
// right-hand sides is n x k, one right-hand side per column. Copies are deep
// and keep every bit; constructing one throws std::bad_alloc when the memory
// cannot be had, leaving nothing behind. A value may be read from several
// threads at once, changed from one only.
#pragma once

#include <cassert>
#include <cstddef>

namespace tarvex {

class Matrix {
public:
    // The identity constructor: 1.0 where r == c, +0.0 elsewhere. Throws
    // std::bad_alloc when the memory cannot be had.
    Matrix(int rows, int columns);
    // Elements left unset, for a caller that writes every one of them before
    // any is read (a reader filling it from a file): it saves writing the
    // zeros first. One that fails part-way must drop the matrix unread.
    struct Unset {};
    Matrix(int rows, int columns, Unset);
    // A copy of rows x columns elements in row-major order, as another
    // program's array holds them (copied by the threads side by side).
    Matrix(int rows, int columns, const double* elements);
    // Takes data, an array of AllocateArray (core/array_memory.h) holding
    // rows x columns elements row by row, as its own, without a copy (a
    // reader that decoded a file's numbers into it).
    struct Adopted {};
    Matrix(int rows, int columns, double* data, Adopted) noexcept;
    Matrix(const Matrix& source);
    // Takes source's elements without copying them; source is left 0 x 0,
    // holding none (an elimination that works in the array as read).
    Matrix(Matrix&& source) noexcept;
    Matrix& operator=(const Matrix&) = delete; // never resized or assigned
    ~Matrix();

    double GetAt(int row, int column) const
    {
        assert(row >= 0 && row < m_rows && column >= 0 && column < m_columns);
        return m_data[static_cast<std::size_t>(row) * m_columns + column];
    }
    void SetAt(int row, int column, double value)
    {
        assert(row >= 0 && row < m_rows && column >= 0 && column < m_columns);
        m_data[static_cast<std::size_t>(row) * m_columns + column] = value;
    }
    // Start of row r: m_columns consecutive elements.
    double* Row(int row) { return m_data + static_cast<std::size_t>(row) * m_columns; }
    const double* Row(int row) const { return m_data + static_cast<std::size_t>(row) * m_columns; }

    double* m_data;
    int m_rows;
    int m_columns;
};

} // namespace tarvex
