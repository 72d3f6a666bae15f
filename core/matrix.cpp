#include "core/matrix.h"

#include "core/array_memory.h"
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
// threads: at 800 MB one thread alone takes several times as long.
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

// Owns an array of AllocateArray until it is handed to a Matrix: if the
// fill throws, the array goes with the exception and no Matrix is left.
struct ArrayRelease {
    std::size_t count;
    void operator()(double* data) const { ReleaseArray(data, count); }
};
using OwnedArray = std::unique_ptr<double[], ArrayRelease>;

OwnedArray Allocate(std::size_t count) { return OwnedArray(AllocateArray(count), ArrayRelease{count}); }

} // namespace

Matrix::Matrix(int rows, int columns) : m_data(nullptr), m_rows(rows), m_columns(columns)
{
    OwnedArray data = Allocate(ElementCount(rows, columns));
    FillInParallel(data.get(), nullptr, ElementCount(rows, columns));
    m_data = data.release();
    const int diagonal = std::min(rows, columns);
    for (int r = 0; r < diagonal; ++r)
        SetAt(r, r, 1.0);
}

Matrix::Matrix(int rows, int columns, Unset) : m_data(nullptr), m_rows(rows), m_columns(columns)
{
    m_data = AllocateArray(ElementCount(rows, columns));
}

Matrix::Matrix(int rows, int columns, const double* elements) : m_data(nullptr), m_rows(rows), m_columns(columns)
{
    OwnedArray data = Allocate(ElementCount(rows, columns));
    FillInParallel(data.get(), elements, ElementCount(rows, columns));
    m_data = data.release();
}

Matrix::Matrix(int rows, int columns, double* data, Adopted) noexcept : m_data(data), m_rows(rows), m_columns(columns)
{
}

Matrix::Matrix(const Matrix& source) : Matrix(source.m_rows, source.m_columns, source.m_data) {}

Matrix::Matrix(Matrix&& source) noexcept : m_data(source.m_data), m_rows(source.m_rows), m_columns(source.m_columns)
{
    source.m_data = nullptr;
    source.m_rows = 0;
    source.m_columns = 0;
}

Matrix::~Matrix() { ReleaseArray(m_data, ElementCount(m_rows, m_columns)); }

} // namespace tarvex
