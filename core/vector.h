// Vector: a column of IEEE double values in one owned, contiguous block.
// Copies are deep and keep every bit; constructing or growing one throws
// std::bad_alloc when the memory cannot be had, leaving nothing behind. A
// value may be read from several threads at once, changed from one only.
#pragma once

#include <cassert>

namespace tarvex {

class Vector {
public:
    // Allocates count elements, each +0.0. Throws std::bad_alloc when the
    // memory cannot be had; nothing is left behind then.
    explicit Vector(int count);
    Vector(const Vector& source);
    // Copies source's elements into this vector's own array. The array is
    // reused when it is large enough and replaced by a larger one otherwise,
    // so an assignment never writes past the end of the storage.
    Vector& operator=(const Vector& source);
    ~Vector();

    double GetAt(int index) const
    {
        assert(index >= 0 && index < m_count);
        return m_data[index];
    }
    void SetAt(int index, double value)
    {
        assert(index >= 0 && index < m_count);
        m_data[index] = value;
    }

    double* m_data;
    int m_count;

private:
    int m_capacity; // elements the array holds; at least m_count
};

} // namespace tarvex
