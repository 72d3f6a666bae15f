#include "core/vector.h"

#include <algorithm>
#include <cstddef>

namespace tarvex {

namespace {

double* AllocateZeros(int count)
{
    assert(count >= 0);
    // new[] throws std::bad_alloc rather than returning null.
    return new double[static_cast<std::size_t>(count)]();
}

} // namespace

Vector::Vector(int count) : m_data(AllocateZeros(count)), m_count(count), m_capacity(count) {}

Vector::Vector(const Vector& source)
    : m_data(new double[static_cast<std::size_t>(source.m_count)]),
      m_count(source.m_count),
      m_capacity(source.m_count)
{
    std::copy(source.m_data, source.m_data + source.m_count, m_data);
}

Vector& Vector::operator=(const Vector& source)
{
    if (this == &source)
        return *this;
    if (source.m_count > m_capacity) {
        // Allocate first: if that fails this vector stays as it was.
        double* larger = new double[static_cast<std::size_t>(source.m_count)];
        delete[] m_data;
        m_data = larger;
        m_capacity = source.m_count;
    }
    m_count = source.m_count;
    std::copy(source.m_data, source.m_data + source.m_count, m_data);
    return *this;
}

Vector::~Vector() { delete[] m_data; }

} // namespace tarvex
