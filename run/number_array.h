// NumberArray: numbers held in memory of the kind a Matrix is made of
// (core/array_memory.h: its pages mapped by the threads side by side, no
// value written first), so that a file's numbers decoded into it become the
// run's matrix as they lie, without a copy.
#pragma once

#include "core/matrix.h"

#include <cstddef>
#include <cstdint>

namespace tarvex {

class NumberArray {
public:
    NumberArray() = default;
    // count numbers, their values unset (each is written before it is
    // read). Throws std::bad_alloc when the memory cannot be had.
    explicit NumberArray(std::uint64_t count);
    NumberArray(NumberArray&& source) noexcept;
    NumberArray& operator=(NumberArray&& source) noexcept;
    NumberArray(const NumberArray&) = delete;
    NumberArray& operator=(const NumberArray&) = delete;
    ~NumberArray();

    std::uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    double* data() { return m_data; }
    const double* data() const { return m_data; }
    double& operator[](std::size_t i) { return m_data[i]; }
    double operator[](std::size_t i) const { return m_data[i]; }
    const double* begin() const { return m_data; }
    const double* end() const { return m_data + m_size; }

    // The numbers as the rows x columns matrix they list row by row (rows
    // x columns is size()), taken without a copy; the array is left empty.
    Matrix TakeMatrix(int rows, int columns);

private:
    double* m_data = nullptr;
    std::uint64_t m_size = 0;
};

} // namespace tarvex
