#include "run/run_computation.h"

#include "core/elimination.h"
#include "core/matrix.h"
#include "core/residual.h"
#include "core/vector.h"
#include "run/file_description.h"
#include "run/number_reader.h"
#include "run/number_scan.h"
#include "run/number_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace tarvex {

int g_dimension = 0;

namespace {

// The description of an errno, in English whatever the locale.
std::string Reason(int errorNumber)
{
    const char* text = ::strerrordesc_np(errorNumber);
    return text ? text : "Unknown error " + std::to_string(errorNumber);
}

// "matrix file "m.dat" in the folder "/home/ann"" and the like.
std::string FileNamed(const char* role, const char* fileName) { return DescribeFile(role, fileName); }

std::string Numbers(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " number" : " numbers");
}

// The message for a reader that failed at position (say "row 2, column 3").
[[noreturn]] void ThrowReadFailure(const NumberReader& reader, const char* role, const char* fileName,
                                   const std::string& position, std::uint64_t needed)
{
    const std::string file = FileNamed(role, fileName);
    const std::string where = " at " + position + " (line " + std::to_string(reader.FailureLine()) + ")";
    switch (reader.GetFailure()) {
    case NumberReader::Failure::CannotOpen:
        throw DataFileError("Cannot open the " + file + ": " + Reason(reader.ErrorNumber()) + ".");
    case NumberReader::Failure::CannotRead:
        throw DataFileError("Cannot read the " + file + where + ": " + Reason(reader.ErrorNumber()) + ".");
    case NumberReader::Failure::NotANumber:
        throw DataFileError("The " + file + " holds text that is not a number" + where + ": " +
                            DescribeFailedText(reader.FailureSite()) + ".");
    case NumberReader::Failure::TooLong:
        throw DataFileError("The " + file + " holds a number longer than " + std::to_string(kMaxNumberLength) +
                            " characters" + where + ": " + DescribeFailedText(reader.FailureSite()) + ".");
    case NumberReader::Failure::EndOfContent:
    case NumberReader::Failure::None:
        break;
    }
    throw DataFileError("The " + file + " ends early" + where + ": it holds " + Numbers(reader.NumbersRead()) +
                        " and order " + std::to_string(g_dimension) + " needs " + std::to_string(needed) + ".");
}

// A reader fails at its start when its file cannot be opened or its first
// read fails; a read error names the first number's place.
void CheckOpened(const NumberReader& reader, const char* role, const char* fileName)
{
    if (reader.GetState() == NumberReader::State::Failed)
        ThrowReadFailure(reader, role, fileName, std::strcmp(role, "matrix") == 0 ? "row 1, column 1" : "element 1", 0);
}

[[noreturn]] void ThrowWriteFailure(const NumberWriter& writer, const char* fileName)
{
    const char* verb = "write";
    if (writer.GetFailure() == NumberWriter::Failure::CannotCreate)
        verb = "create";
    else if (writer.GetFailure() == NumberWriter::Failure::CannotReplace)
        verb = "replace";
    throw DataFileError(std::string("Cannot ") + verb + " the " + FileNamed("solution", fileName) + ": " +
                        Reason(writer.ErrorNumber()) + ".");
}

void Report(RunObserver* observer, RunStage stage, double fraction)
{
    if (observer)
        observer->OnProgress(stage, fraction);
}

// Whether the named file is a regular file too short to hold count numbers:
// each takes a character and all but the last a separator after it, so
// count numbers need at least 2 count - 1 bytes. Devices, pipes and files
// that cannot be examined are never called short.
bool IsShorterThanNeeded(const char* fileName, std::uint64_t count)
{
    struct stat info;
    return count > 0 && ::stat(fileName, &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) < 2 * count - 1;
}

// Reads b whole into column (n elements) and then the rows of A that the
// run reads, band rows at a time, each band into rowsAt(first row of the
// band); throws the error of the first read that fails in the order of the
// run: a row of A, then its element of b.
template <typename RowsAt>
void ReadSystem(NumberReader& matrixReader, const char* matrixFile, NumberReader& columnReader, const char* columnFile,
                double* column, std::uint64_t band, RowsAt rowsAt, RunObserver* observer)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    const std::uint64_t columnRead = columnReader.ReadMany(column, n);
    const std::uint64_t rows = columnRead < n ? columnRead + 1 : n;
    for (std::uint64_t row = 0; row < rows; row += band) {
        const std::uint64_t count = std::min(band, rows - row) * n;
        const std::uint64_t read = matrixReader.ReadMany(rowsAt(row), count);
        if (read < count) {
            const std::uint64_t failed = row * n + read;
            ThrowReadFailure(matrixReader, "matrix", matrixFile,
                             "row " + std::to_string(failed / n + 1) + ", column " + std::to_string(failed % n + 1),
                             n * n);
        }
        Report(observer, RunStage::Reading, static_cast<double>(row + count / n) / static_cast<double>(n));
    }
    if (columnRead < n)
        ThrowReadFailure(columnReader, "column", columnFile, "element " + std::to_string(columnRead + 1), n);
}

// A regular input file too short for the order fails the run whatever it
// holds. It is read here without A, its rows going to a small band that is
// dropped, so that the run's error comes before the large matrix is
// allocated. Returns when nothing fails after all (a file that grew since
// it was examined); the run then reads the files again.
void FailEarlyOnShortFiles(const char* matrixFile, const char* columnFile, RunObserver* observer)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    if (!IsShorterThanNeeded(matrixFile, n * n) && !IsShorterThanNeeded(columnFile, n))
        return;
    NumberReader matrixReader(matrixFile);
    CheckOpened(matrixReader, "matrix", matrixFile);
    NumberReader columnReader(columnFile);
    CheckOpened(columnReader, "column", columnFile);
    // Nothing reads what lands in them: left uninitialised.
    const std::unique_ptr<double[]> column(new double[n]);
    const std::uint64_t band = std::clamp<std::uint64_t>((std::uint64_t{1} << 16) / n, 1, n);
    const std::unique_ptr<double[]> rows(new double[band * n]);
    ReadSystem(matrixReader, matrixFile, columnReader, columnFile, column.get(), band,
               [&](std::uint64_t) { return rows.get(); }, observer);
}

} // namespace

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension)
{
    return RunComputation(matrixFile, columnFile, solutionFile, dimension, nullptr);
}

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     RunObserver* observer)
{
    g_dimension = dimension;
    if (g_dimension < 0 || g_dimension > kMaxDimension)
        throw std::invalid_argument("The dimension must be from 0 to " + std::to_string(kMaxDimension) + ".");
    Report(observer, RunStage::Reading, 0.0);
    FailEarlyOnShortFiles(matrixFile, columnFile, observer);
    Matrix a(g_dimension, g_dimension);
    Vector b(g_dimension);
    Vector x(g_dimension);

    // Nothing is created: a missing input file stops the run here.
    NumberReader matrixReader(matrixFile);
    CheckOpened(matrixReader, "matrix", matrixFile);
    NumberReader columnReader(columnFile);
    CheckOpened(columnReader, "column", columnFile);

    // The files are read as if in step, a row of A and then its element of
    // b, and the first read that fails in that order stops the run: b is
    // read whole first (it is small), then A up to the row after which the
    // column file fails, if it does. Both are read in bulk, on all threads,
    // in bands of about four million numbers (some 80 MB of text), to tell
    // the observer how far it got.
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    const std::uint64_t band = n == 0 ? 1 : std::max<std::uint64_t>(1, (std::uint64_t{1} << 22) / n);
    ReadSystem(matrixReader, matrixFile, columnReader, columnFile, b.m_data, band,
               [&](std::uint64_t row) { return a.Row(static_cast<int>(row)); }, observer);
    matrixReader.Close();
    columnReader.Close();

    // The elimination tells how much of its work is done after each panel.
    Report(observer, RunStage::Elimination, 0.0);
    EliminationTrace trace;
    if (observer)
        trace.progress = [observer](double done) { observer->OnProgress(RunStage::Elimination, done); };
    x = ComputeSolution(a, b, &trace);

    // Only now, with both inputs read and closed, is the solution written; it
    // replaces the previous file once complete.
    Report(observer, RunStage::Writing, 0.0);
    NumberWriter writer(solutionFile);
    writer.SetPrecision(16);
    for (int i = 0; i < g_dimension && !writer.IsFailed(); ++i) {
        writer.Write(x.GetAt(i));
        writer.WriteText("\n");
        if ((i & 1023) == 1023 || i + 1 == g_dimension)
            Report(observer, RunStage::Writing, static_cast<double>(i + 1) / g_dimension);
    }
    writer.Close();
    if (writer.IsFailed())
        ThrowWriteFailure(writer, solutionFile);

    Report(observer, RunStage::Discrepancy, -1.0);
    return static_cast<float>(SumOfSquares(Subtract(Multiply(a, x), b)));
}

} // namespace tarvex
