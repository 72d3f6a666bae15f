#include "run/number_array.h"

#include "core/array_memory.h"

#include <cassert>
#include <utility>

namespace tarvex {

NumberArray::NumberArray(std::uint64_t count) : m_data(AllocateArray(static_cast<std::size_t>(count))), m_size(count) {}

NumberArray::NumberArray(NumberArray&& source) noexcept
    : m_data(std::exchange(source.m_data, nullptr)), m_size(std::exchange(source.m_size, 0))
{
}

NumberArray& NumberArray::operator=(NumberArray&& source) noexcept
{
    if (this != &source) {
        ReleaseArray(m_data, static_cast<std::size_t>(m_size));
        m_data = std::exchange(source.m_data, nullptr);
        m_size = std::exchange(source.m_size, 0);
    }
    return *this;
}

NumberArray::~NumberArray() { ReleaseArray(m_data, static_cast<std::size_t>(m_size)); }

Matrix NumberArray::TakeMatrix(int rows, int columns)
{
    assert(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) == m_size);
    // An empty array may hold no block at all; the matrix gets one of its own.
    if (m_data == nullptr)
        return Matrix(rows, columns, Matrix::Unset{});
    m_size = 0;
    return Matrix(rows, columns, std::exchange(m_data, nullptr), Matrix::Adopted{});
}

} // namespace tarvex
