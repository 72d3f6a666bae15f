#include "core/matrix.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <memory>

namespace tarvex {

namespace {

std::size_t ElementCount(int rows, int columns)
{
    assert(rows >= 0 && columns >= 0);
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

// Writes count elements, from source or zeros, in chunks spread over the
// threads: a fresh block of memory is mapped page by page as it is first
// written, and at 800 MB that costs more than the copying itself.
void FillInParallel(double* target, const double* source, std::size_t count)
{
    constexpr std::size_t kChunk = std::size_t{1} << 16; // 512 KiB
    const long chunks = static_cast<long>((count + kChunk - 1) / kChunk);
    const int threads = chunks >= 16 ? MaxThreads() : 1;
    ParallelFor(chunks, threads, 1, [&](long i) {
        const std::size_t begin = static_cast<std::size_t>(i) * kChunk;
        const std::size_t end = std::min(count, begin + kChunk);
        if (source)
            std::copy(source + begin, source + end, target + begin);
        else
            std::fill(target + begin, target + end, 0.0);
    });
}

} // namespace

// The array is held by a unique_ptr until it is filled: if the fill throws,
// the array goes with the exception and no Matrix is left.
Matrix::Matrix(int rows, int columns) : m_data(nullptr), m_rows(rows), m_columns(columns)
{
    std::unique_ptr<double[]> data(new double[ElementCount(rows, columns)]);
    FillInParallel(data.get(), nullptr, ElementCount(rows, columns));
    m_data = data.release();
    const int diagonal = std::min(rows, columns);
    for (int r = 0; r < diagonal; ++r)
        SetAt(r, r, 1.0);
}

Matrix::Matrix(const Matrix& source) : m_data(nullptr), m_rows(source.m_rows), m_columns(source.m_columns)
{
    std::unique_ptr<double[]> data(new double[ElementCount(m_rows, m_columns)]);
    FillInParallel(data.get(), source.m_data, ElementCount(m_rows, m_columns));
    m_data = data.release();
}

Matrix::~Matrix() { delete[] m_data; }

} // namespace tarvex
