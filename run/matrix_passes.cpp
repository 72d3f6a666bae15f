#include "run/matrix_passes.h"

#include "core/extended_residual.h"
#include "core/residual.h"
#include "run/file_description.h"
#include "run/number_reader.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace tarvex {

namespace {

std::function<void(const char*)>& BeforePassOverFile()
{
    static std::function<void(const char*)> hook;
    return hook;
}

// Rows of a band: at least one, at most n.
int BandRows(int n)
{
    if (n <= 0)
        return 1;
    const std::uint64_t rows = (std::uint64_t{1} << 21) / static_cast<std::uint64_t>(n);
    return static_cast<int>(std::clamp<std::uint64_t>(rows, 1, static_cast<std::uint64_t>(n)));
}

bool SameStamp(const ReadStamp& a, const ReadStamp& b)
{
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// The elements [first, first + count) of v.
Vector Slice(const Vector& v, int first, int count)
{
    Vector part(count);
    std::copy(v.m_data + first, v.m_data + first + count, part.m_data);
    return part;
}

} // namespace

ReadStamp StampWhenOpened(const NumberReader& reader)
{
    return ReadStamp{reader.SizeWhenOpened(), reader.ModifiedWhenOpened()};
}

bool ReadsMatrixAgain(const NumberSource& source, int n)
{
    if (n <= 0 || PassBandElements(n) == static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n))
        return false;
    if (source.RegularSize())
        return true;
    if (DescriptorNamed(source.Name()) >= 0)
        return false;
    struct stat info {};
    return ::stat(source.Name(), &info) != 0;
}

std::uint64_t PassBandElements(int n)
{
    return n <= 0 ? 0 : static_cast<std::uint64_t>(BandRows(n)) * static_cast<std::uint64_t>(n);
}

DataFileFailure MatrixChangedSinceRead(const char* fileName)
{
    return DataFileFailure("The " + DescribeFile("matrix", fileName) +
                           " changed while the run used it: read again for the discrepancy, its size, time of "
                           "change or numbers are not what they were. No solution was written.");
}

MatrixPasses::MatrixPasses(const Matrix& a) : m_kept(&a), m_order(a.m_rows) {}

MatrixPasses::MatrixPasses(const NumberSource& source, int n, ReadStamp stamp)
    : m_source(source), m_stamp(stamp), m_order(n)
{
}

MatrixPasses::MatrixPasses(const double* elements, int n) : m_elements(elements), m_order(n) {}

void MatrixPasses::SetBeforePassOverFile(std::function<void(const char*)> hook)
{
    BeforePassOverFile() = std::move(hook);
}

void MatrixPasses::ReadBands(const std::function<double*(int, int)>& into,
                             const std::function<void(int, int)>& read) const
{
    const int n = m_order;
    const int rows = BandRows(n);
    if (m_elements != nullptr) {
        for (int first = 0; first < n; first += rows) {
            const int count = std::min(rows, n - first);
            const std::size_t start = static_cast<std::size_t>(first) * static_cast<std::size_t>(n);
            const std::size_t numbers = static_cast<std::size_t>(count) * static_cast<std::size_t>(n);
            std::copy(m_elements + start, m_elements + start + numbers, into(first, count));
            read(first, count);
        }
        return;
    }
    const char* name = m_source->Name();
    if (const std::function<void(const char*)>& hook = BeforePassOverFile())
        hook(name);
    const std::unique_ptr<NumberReader> reader = m_source->Open();
    if (reader->GetFailure() != NumberReader::Failure::None || reader->IsStream() ||
        !SameStamp(StampWhenOpened(*reader), m_stamp))
        throw DataFileError(MatrixChangedSinceRead(name));
    for (int first = 0; first < n; first += rows) {
        const int count = std::min(rows, n - first);
        const std::uint64_t numbers = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(n);
        if (reader->ReadMany(into(first, count), numbers) != numbers)
            throw DataFileError(MatrixChangedSinceRead(name));
        read(first, count);
    }
    if (!reader->CheckUnchanged())
        throw DataFileError(MatrixChangedSinceRead(name));
}

void MatrixPasses::Pass(const std::vector<Vector>& x, const std::vector<Vector>& b, std::vector<Vector>* products,
                        std::vector<Vector>* extended) const
{
    PassWithTail(x, nullptr, b, products, extended);
}

void MatrixPasses::PassWithTail(const std::vector<Vector>& x, const Vector* tail, const std::vector<Vector>& b,
                                std::vector<Vector>* products, std::vector<Vector>* extended) const
{
    const std::size_t k = x.size();
    if (m_kept != nullptr) {
        if (products != nullptr) {
            products->clear();
            for (std::size_t j = 0; j < k; ++j)
                products->push_back(Multiply(*m_kept, x[j]));
        }
        if (extended != nullptr) {
            extended->clear();
            for (std::size_t j = 0; j < k; ++j)
                extended->push_back(tarvex::ExtendedResidual(*m_kept, x[j], tail, b[j]));
        }
        return;
    }
    const int n = m_order;
    if (products != nullptr)
        products->assign(k, Vector(n));
    if (extended != nullptr)
        extended->assign(k, Vector(n));
    // Each row's sums are those of the whole matrix: Multiply and
    // ExtendedResidual sum a row by itself, in column order, whatever rows
    // are beside it.
    std::optional<Matrix> band;
    ReadBands(
        [&](int, int count) {
            if (!band || band->m_rows != count) {
                band.reset();
                band.emplace(count, n, Matrix::Unset{});
            }
            return band->m_data;
        },
        [&](int first, int count) {
            for (std::size_t j = 0; j < k; ++j) {
                if (products != nullptr) {
                    const Vector part = Multiply(*band, x[j]);
                    std::copy(part.m_data, part.m_data + count, (*products)[j].m_data + first);
                }
                if (extended != nullptr) {
                    const Vector part = tarvex::ExtendedResidual(*band, x[j], tail, Slice(b[j], first, count));
                    std::copy(part.m_data, part.m_data + count, (*extended)[j].m_data + first);
                }
            }
        });
}

Vector MatrixPasses::ExtendedResidual(const Vector& x, const Vector* tail, const Vector& b) const
{
    std::vector<Vector> residuals;
    PassWithTail({x}, tail, {b}, nullptr, &residuals);
    return residuals.front();
}

Matrix MatrixPasses::Whole() const
{
    if (m_kept != nullptr)
        return Matrix(*m_kept);
    if (m_elements != nullptr)
        return Matrix(m_order, m_order, m_elements);
    Matrix a(m_order, m_order, Matrix::Unset{});
    ReadBands([&](int first, int) { return a.Row(first); }, [](int, int) {});
    return a;
}

} // namespace tarvex
