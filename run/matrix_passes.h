// A after its elimination. The elimination works in the array A was read
// into, so a run that must still multiply by A afterwards (the discrepancy's
// A x - b, the double-double residual of the error bound and of each
// refinement step, a second elimination that checks whether A is singular)
// gets it one of two ways: from a copy kept in memory (A given as an array,
// or read from a pipe, standard input or a file of another format, which
// cannot be read again), or by reading a regular text file again, band of
// rows after band of rows, with the same reader and the same conversion, so
// that every element is the double the first read gave and every sum runs
// in the same order. The file must have the size and time of change it had
// when it was first read, and hold its numbers still.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "run/run_basics.h"
#include "run/run_sources.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace tarvex {

class NumberReader;

// A regular file's size and time of change as a reader opened it.
struct ReadStamp {
    std::uint64_t size = 0;
    timespec modified{};
};

// The stamp of the regular file the reader opened.
ReadStamp StampWhenOpened(const NumberReader& reader);

// Whether a run of order n reads the matrix of source again rather than
// keep a copy of it: a regular text file (or bytes in memory that stand for
// one), or a file that cannot be examined now (the run fails to open it
// anyway), of a matrix larger than one band of a pass, which would take as
// much memory as the copy. Standard input, pipes, devices and files of
// another format keep the copy.
bool ReadsMatrixAgain(const NumberSource& source, int n);

// The elements of A a pass holds at once: bands of whole rows of about two
// million numbers (some 16 MB), read on all threads.
std::uint64_t PassBandElements(int n);

// The message of a matrix file that is no longer what the run read.
DataFileFailure MatrixChangedSinceRead(const char* fileName);

class MatrixPasses {
public:
    // A held in memory (the caller's array or the run's copy), which must
    // outlive this.
    explicit MatrixPasses(const Matrix& a);
    // The n x n A of source, read again for each pass; stamp is what the
    // first read saw.
    MatrixPasses(const NumberSource& source, int n, ReadStamp stamp);
    // The n x n A held row-major at elements (a caller's array), which must
    // outlive this.
    MatrixPasses(const double* elements, int n);

    int Order() const { return m_order; }

    // One pass: A x(j) for each j into products (when not null), as
    // Multiply gives it, and b(j) - A x(j) as ExtendedResidual gives it into
    // extended (when not null). Throws DataFileError with
    // MatrixChangedSinceRead's message when the file is not what it was.
    void Pass(const std::vector<Vector>& x, const std::vector<Vector>& b, std::vector<Vector>* products,
              std::vector<Vector>* extended) const;
    // ExtendedResidual(A, x, tail, b) by one pass (tail null for none).
    Vector ExtendedResidual(const Vector& x, const Vector* tail, const Vector& b) const;
    // A whole again (a copy of the one in memory), for a second elimination.
    Matrix Whole() const;

    // For tests: called before each pass over a file, where a test may
    // change it. Empty for none.
    static void SetBeforePassOverFile(std::function<void(const char* fileName)> hook);

private:
    // Reads A from the file (or copies it from m_elements) again, band
    // after band in row order: the rows
    // [first, first + count) of each into into(first, count), then
    // read(first, count). Throws DataFileError with MatrixChangedSinceRead's
    // message when the file is not what it was.
    void ReadBands(const std::function<double*(int, int)>& into, const std::function<void(int, int)>& read) const;
    // Pass, with tail (when not null) the tail of every x(j).
    void PassWithTail(const std::vector<Vector>& x, const Vector* tail, const std::vector<Vector>& b,
                      std::vector<Vector>* products, std::vector<Vector>* extended) const;

    const Matrix* m_kept = nullptr;
    const double* m_elements = nullptr;
    std::optional<NumberSource> m_source;
    ReadStamp m_stamp;
    int m_order = 0;
};

} // namespace tarvex
