#include "run/run_computation.h"

#include "core/elimination.h"
#include "core/norms.h"
#include "core/matrix.h"
#include "core/residual.h"
#include "core/vector.h"
#include "run/file_description.h"
#include "run/number_reader.h"
#include "run/number_scan.h"
#include "run/number_writer.h"
#include "run/run_warnings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
                        " and order " + std::to_string(g_dimension) + " needs " + std::to_string(needed) +
                        (reader.TextAfterEndByte() ? "; a byte 0x1A (Ctrl+Z) there ends the text that is read" : "") +
                        ".");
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

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point& start)
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    start = now;
    return seconds;
}

std::string MatrixPosition(std::uint64_t index, std::uint64_t n)
{
    return "row " + std::to_string(index / n + 1) + ", column " + std::to_string(index % n + 1);
}

// Numbers left in reader, counted up to limit (a reader that goes on for
// ever is not followed to its end).
std::uint64_t CountRest(NumberReader& reader, std::uint64_t limit)
{
    std::vector<double> scratch(std::size_t{1} << 16);
    std::uint64_t counted = 0;
    while (counted < limit) {
        const std::uint64_t wanted = std::min<std::uint64_t>(scratch.size(), limit - counted);
        const std::uint64_t read = reader.ReadMany(scratch.data(), wanted);
        counted += read;
        if (read < wanted)
            break;
    }
    return counted;
}

[[noreturn]] void ThrowCountMismatch(const char* matrixFile, const char* columnFile, std::uint64_t matrixCount,
                                     bool more, std::uint64_t n)
{
    throw DataFileError("The " + FileNamed("matrix", matrixFile) + " holds " + (more ? "more than " : "") +
                        Numbers(matrixCount) + " and the " + FileNamed("column", columnFile) + " holds " +
                        Numbers(n) + ": without -n the order is the column file's count, " + std::to_string(n) +
                        ", and the matrix file must hold exactly " + Numbers(n * n) + ".");
}

// The text the file holds as its number number `index` (from 0), found by
// reading it again, or empty where that cannot be done: the file is no
// longer a regular file, or no longer holds a number beyond the double
// range there. Only called for such a number, which makes the run's answer
// unusable anyway.
std::string NumberText(const char* fileName, std::uint64_t index)
{
    struct stat info;
    if (::stat(fileName, &info) != 0 || !S_ISREG(info.st_mode))
        return std::string();
    NumberReader reader(fileName);
    if (CountRest(reader, index) != index)
        return std::string();
    double value = 0.0;
    std::string text;
    if (!reader.Read(value, &text) || std::isfinite(value))
        return std::string();
    return text;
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

// Reads rows [0, rows) of A (n = g_dimension), band rows at a time, each
// band into rowsAt(first row of the band), telling the observer how far it
// got. Returns how many numbers were read: fewer than rows * n when a read
// failed.
template <typename RowsAt>
std::uint64_t ReadRows(NumberReader& matrixReader, std::uint64_t rows, std::uint64_t band, RowsAt rowsAt,
                       RunObserver* observer)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    for (std::uint64_t row = 0; row < rows; row += band) {
        const std::uint64_t count = std::min(band, rows - row) * n;
        const std::uint64_t read = matrixReader.ReadMany(rowsAt(row), count);
        if (read < count)
            return row * n + read;
        Report(observer, RunStage::Reading, static_cast<double>(row + count / n) / static_cast<double>(n));
    }
    return rows * n;
}

// Reads b whole into column (n elements) and then the rows of A that the
// run reads, as ReadRows does; throws the error of the first read that
// fails in the order of the run: a row of A, then its element of b.
template <typename RowsAt>
void ReadSystem(NumberReader& matrixReader, const char* matrixFile, NumberReader& columnReader, const char* columnFile,
                double* column, std::uint64_t band, RowsAt rowsAt, RunObserver* observer)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    const std::uint64_t columnRead = columnReader.ReadMany(column, n);
    const std::uint64_t rows = columnRead < n ? columnRead + 1 : n;
    const std::uint64_t read = ReadRows(matrixReader, rows, band, rowsAt, observer);
    if (read < rows * n)
        ThrowReadFailure(matrixReader, "matrix", matrixFile, MatrixPosition(read, n), n * n);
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
    RunOptions options;
    options.observer = observer;
    RunReport report;
    return RunComputation(matrixFile, columnFile, solutionFile, dimension, options, report);
}

namespace {

// The order as the column file's count: its numbers, read to its end but
// never past one more than the largest order, go to column. The matrix
// file, when a regular file too short for the square of that count, is
// counted and refused here, before the large matrix is allocated.
int OrderFromColumnFile(NumberReader& matrixReader, const char* matrixFile, NumberReader& columnReader,
                        const char* columnFile, std::vector<double>& column)
{
    column.resize(kMaxDimension + 1);
    const std::uint64_t count = columnReader.ReadMany(column.data(), column.size());
    if (count < column.size() && columnReader.GetFailure() != NumberReader::Failure::EndOfContent)
        ThrowReadFailure(columnReader, "column", columnFile, "element " + std::to_string(count + 1), count + 1);
    if (count > static_cast<std::uint64_t>(kMaxDimension))
        throw DataFileError("The " + FileNamed("column", columnFile) + " holds more than " + Numbers(kMaxDimension) +
                            ": without -n the order is its count, at most " + std::to_string(kMaxDimension) + ".");
    g_dimension = static_cast<int>(count);
    if (IsShorterThanNeeded(matrixFile, count * count)) {
        const std::uint64_t held = CountRest(matrixReader, count * count);
        if (matrixReader.GetFailure() != NumberReader::Failure::EndOfContent)
            ThrowReadFailure(matrixReader, "matrix", matrixFile, MatrixPosition(held, count), count * count);
        ThrowCountMismatch(matrixFile, columnFile, held, false, count);
    }
    return g_dimension;
}

// A further column file of a run with several: exactly n numbers (without
// -n: exactly as many as the first column file holds), read whole before
// the matrix so that a failing one stops the run early. holdsMore is set
// when, with -n and the check asked for, it holds more than n.
Vector ReadFurtherColumn(const char* columnFile, const char* firstColumnFile, std::uint64_t n,
                         const RunOptions& options, bool& holdsMore)
{
    NumberReader reader(columnFile);
    CheckOpened(reader, "column", columnFile);
    Vector b(static_cast<int>(n));
    const std::uint64_t read = reader.ReadMany(b.m_data, n);
    if (read < n && (!options.orderFromColumnFile || reader.GetFailure() != NumberReader::Failure::EndOfContent))
        ThrowReadFailure(reader, "column", columnFile, "element " + std::to_string(read + 1), n);
    const bool more =
        read == n && (options.orderFromColumnFile || options.checkUnusedNumbers) && reader.HoldsAnotherNumber();
    if (options.orderFromColumnFile && (read < n || more))
        throw DataFileError("The " + FileNamed("column", columnFile) + " holds " + (more ? "more than " : "") +
                            Numbers(read) + " and the " + FileNamed("column", firstColumnFile) + " holds " +
                            Numbers(n) + ": without -n the order is the first column file's count, " +
                            std::to_string(n) + ", and every column file must hold exactly " + Numbers(n) + ".");
    holdsMore = options.checkUnusedNumbers && more;
    reader.Close();
    return b;
}

// The warnings about the input: numbers beyond what the order uses, and
// beyond the double range (their text read again from the file).
// The warnings about the matrix file: the same for every right-hand side, so
// found once (a value beyond the double range is looked up in the file again).
std::vector<RunWarning> MatrixFileWarnings(const EliminationSummary& summary, const char* matrixFile, const Matrix& a,
                                           bool matrixHoldsMore)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    std::vector<RunWarning> warnings;
    if (matrixHoldsMore)
        warnings.push_back({RunWarningKind::UnusedNumbers,
                            UnusedNumbersWarning("matrix", matrixFile, n * n, g_dimension), true});
    if (summary.firstNonFiniteInput >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(summary.firstNonFiniteInput);
        warnings.push_back(
            {RunWarningKind::NonFiniteInput,
             NonFiniteInputWarning("matrix", MatrixPosition(index, n), NumberText(matrixFile, index), a.m_data[index]),
             true});
    }
    return warnings;
}

void AddInputWarnings(RunReport& report, const std::vector<RunWarning>& matrixWarnings, const char* columnFile,
                      const Vector& b, const Magnitudes& bSize, bool columnHoldsMore)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    for (const RunWarning& warning : matrixWarnings)
        if (warning.kind == RunWarningKind::UnusedNumbers)
            report.warnings.push_back(warning);
    if (columnHoldsMore)
        report.warnings.push_back({RunWarningKind::UnusedNumbers,
                                   UnusedNumbersWarning("column", columnFile, n, g_dimension)});
    for (const RunWarning& warning : matrixWarnings)
        if (warning.kind == RunWarningKind::NonFiniteInput)
            report.warnings.push_back(warning);
    if (bSize.firstNonFinite >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(bSize.firstNonFinite);
        report.warnings.push_back({RunWarningKind::NonFiniteInput,
                                   NonFiniteInputWarning("column", "element " + std::to_string(index + 1),
                                                         NumberText(columnFile, index), b.m_data[index])});
    }
}

// Why the answer cannot be used, if it cannot, the cause first: an input
// beyond the double range explains whatever follows from it, and a zero
// pivot the infinities it brings. sum is the discrepancy as a double.
void AddResultWarning(RunReport& report, double sum)
{
    const EliminationSummary& summary = report.elimination;
    if (report.Has(RunWarningKind::NonFiniteInput))
        return;
    if (summary.firstZeroPivot >= 0)
        report.warnings.push_back({RunWarningKind::Singular, SingularWarning(summary)});
    else if (!report.solutionFinite || summary.firstNonFiniteRow >= 0)
        report.warnings.push_back({RunWarningKind::Overflow, OverflowWarning(summary, report.solutionFinite)});
    else if (!std::isfinite(report.discrepancy))
        report.warnings.push_back({RunWarningKind::DiscrepancyRange, DiscrepancyRangeWarning(sum, report.discrepancy)});
    else if (report.backwardError > kInaccurateBackwardError)
        report.warnings.push_back({RunWarningKind::Inaccurate, InaccurateWarning(summary, report.backwardError)});
}

// Writes x (g_dimension elements) to the solution file, one value per line
// with 15 significant digits; the observer is told the share of the k
// solutions written, this being solution j.
void WriteSolution(const char* solutionFile, const Vector& x, RunObserver* observer, std::size_t j, std::size_t k)
{
    const double values = static_cast<double>(g_dimension) * static_cast<double>(k);
    NumberWriter writer(solutionFile);
    writer.SetPrecision(16);
    for (int i = 0; i < g_dimension && !writer.IsFailed(); ++i) {
        writer.Write(x.GetAt(i));
        writer.WriteText("\n");
        if ((i & 1023) == 1023 || i + 1 == g_dimension)
            Report(observer, RunStage::Writing,
                   (static_cast<double>(j) * static_cast<double>(g_dimension) + i + 1) / values);
    }
    writer.Close();
    if (writer.IsFailed())
        ThrowWriteFailure(writer, solutionFile);
}

} // namespace

void JudgeSolution(const Matrix& a, const Vector& b, const Vector& x, RunReport& report)
{
    const Vector residual = Subtract(Multiply(a, x), b);
    const double sum = SumOfSquares(residual);
    report.discrepancy = static_cast<float>(sum);

    // The normwise backward error, from the same residual.
    const Magnitudes xSize = MeasureVector(x);
    const double residualNorm = MeasureVector(residual).norm;
    report.solutionFinite = xSize.firstNonFinite < 0;
    report.backwardError =
        residualNorm == 0.0 ? 0.0
                            : residualNorm / (report.elimination.inputNorm * xSize.norm + MeasureVector(b).norm);
    AddResultWarning(report, sum);
}

Matrix ReadMatrixFile(const char* matrixFile, int dimension)
{
    if (dimension < 0 || dimension > kMaxDimension)
        throw std::invalid_argument("The dimension must be from 0 to " + std::to_string(kMaxDimension) + ".");
    g_dimension = dimension;
    const std::uint64_t n = static_cast<std::uint64_t>(dimension);
    // A regular file too short for the order fails before the matrix is
    // allocated: it is read into a small band that is dropped. (Should it
    // have grown meanwhile, it is read again below.)
    if (IsShorterThanNeeded(matrixFile, n * n)) {
        NumberReader early(matrixFile);
        CheckOpened(early, "matrix", matrixFile);
        const std::uint64_t band = std::clamp<std::uint64_t>((std::uint64_t{1} << 16) / n, 1, n);
        const std::unique_ptr<double[]> rows(new double[band * n]);
        const std::uint64_t read = ReadRows(early, n, band, [&](std::uint64_t) { return rows.get(); }, nullptr);
        if (read < n * n)
            ThrowReadFailure(early, "matrix", matrixFile, MatrixPosition(read, n), n * n);
    }
    NumberReader reader(matrixFile);
    CheckOpened(reader, "matrix", matrixFile);
    Matrix a(dimension, dimension);
    const std::uint64_t band = n == 0 ? 1 : std::max<std::uint64_t>(1, (std::uint64_t{1} << 22) / n);
    const std::uint64_t read =
        ReadRows(reader, n, band, [&](std::uint64_t row) { return a.Row(static_cast<int>(row)); }, nullptr);
    if (read < n * n)
        ThrowReadFailure(reader, "matrix", matrixFile, MatrixPosition(read, n), n * n);
    return a;
}

Vector ReadColumnFile(const char* columnFile, int dimension)
{
    if (dimension < 0 || dimension > kMaxDimension)
        throw std::invalid_argument("The dimension must be from 0 to " + std::to_string(kMaxDimension) + ".");
    g_dimension = dimension;
    const std::uint64_t n = static_cast<std::uint64_t>(dimension);
    NumberReader reader(columnFile);
    CheckOpened(reader, "column", columnFile);
    Vector b(dimension);
    const std::uint64_t read = reader.ReadMany(b.m_data, n);
    if (read < n)
        ThrowReadFailure(reader, "column", columnFile, "element " + std::to_string(read + 1), n);
    return b;
}

void WriteSolutionFile(const char* solutionFile, const Vector& x)
{
    g_dimension = x.m_count;
    WriteSolution(solutionFile, x, nullptr, 0, 1);
}

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     const RunOptions& options, RunReport& report)
{
    std::vector<RunReport> reports;
    const std::vector<float> discrepancies =
        RunComputation(matrixFile, {RunFiles{columnFile, solutionFile}}, dimension, options, reports);
    report = std::move(reports.front());
    return discrepancies.front();
}

std::vector<float> RunComputation(const char* matrixFile, const std::vector<RunFiles>& files, int dimension,
                                  const RunOptions& options, std::vector<RunReport>& reports)
{
    if (files.empty())
        throw std::invalid_argument("A run needs at least one column file and its solution file.");
    const std::size_t k = files.size();
    const char* const columnFile = files.front().columnFile.c_str();
    RunObserver* const observer = options.observer;
    reports.assign(k, RunReport());
    for (RunReport& report : reports)
        report.orderFromColumnFile = options.orderFromColumnFile;
    Clock::time_point stageStart = Clock::now();
    g_dimension = dimension;
    if (!options.orderFromColumnFile && (g_dimension < 0 || g_dimension > kMaxDimension))
        throw std::invalid_argument("The dimension must be from 0 to " + std::to_string(kMaxDimension) + ".");
    Report(observer, RunStage::Reading, 0.0);

    // Without the order the column file is read first, whole: it gives the
    // order. Nothing is created: a missing input file stops the run here.
    std::vector<double> column;
    std::unique_ptr<NumberReader> matrixReader;
    std::unique_ptr<NumberReader> columnReader;
    if (options.orderFromColumnFile) {
        matrixReader = std::make_unique<NumberReader>(matrixFile);
        CheckOpened(*matrixReader, "matrix", matrixFile);
        columnReader = std::make_unique<NumberReader>(columnFile);
        CheckOpened(*columnReader, "column", columnFile);
        OrderFromColumnFile(*matrixReader, matrixFile, *columnReader, columnFile, column);
    } else {
        FailEarlyOnShortFiles(matrixFile, columnFile, observer);
    }
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    for (RunReport& report : reports)
        report.order = g_dimension;

    // Further right-hand sides are small: they are read whole now, before
    // the matrix, and their solutions are bit for bit those of runs of
    // their own.
    std::vector<Vector> columns;
    std::vector<bool> columnHoldsMore(k, false);
    for (std::size_t j = 1; j < k; ++j) {
        bool more = false;
        columns.push_back(ReadFurtherColumn(files[j].columnFile.c_str(), columnFile, n, options, more));
        columnHoldsMore[j] = more;
    }

    Matrix a(g_dimension, g_dimension);
    columns.insert(columns.begin(), Vector(g_dimension));
    Vector& b = columns.front();
    if (!options.orderFromColumnFile) {
        matrixReader = std::make_unique<NumberReader>(matrixFile);
        CheckOpened(*matrixReader, "matrix", matrixFile);
        columnReader = std::make_unique<NumberReader>(columnFile);
        CheckOpened(*columnReader, "column", columnFile);
    }

    // The files are read as if in step, a row of A and then its element of
    // b, and the first read that fails in that order stops the run: b is
    // read whole first (it is small), then A up to the row after which the
    // column file fails, if it does. Both are read in bulk, on all threads,
    // in bands of about four million numbers (some 80 MB of text), to tell
    // the observer how far it got.
    const std::uint64_t band = n == 0 ? 1 : std::max<std::uint64_t>(1, (std::uint64_t{1} << 22) / n);
    const auto rowsOfA = [&](std::uint64_t row) { return a.Row(static_cast<int>(row)); };
    bool matrixHoldsMore = false;
    if (options.orderFromColumnFile) {
        std::copy(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n), b.m_data);
        const std::uint64_t read = ReadRows(*matrixReader, n, band, rowsOfA, observer);
        if (read < n * n) {
            if (matrixReader->GetFailure() != NumberReader::Failure::EndOfContent)
                ThrowReadFailure(*matrixReader, "matrix", matrixFile, MatrixPosition(read, n), n * n);
            ThrowCountMismatch(matrixFile, columnFile, read, false, n);
        }
        // Exactly n^2: the rest is counted for the message, up to a count
        // past the largest order's.
        const std::uint64_t limit = static_cast<std::uint64_t>(kMaxDimension) * kMaxDimension + 1;
        const std::uint64_t rest = CountRest(*matrixReader, limit - std::min(limit, n * n));
        if (rest > 0)
            ThrowCountMismatch(matrixFile, columnFile, n * n + rest, n * n + rest >= limit, n);
    } else {
        ReadSystem(*matrixReader, matrixFile, *columnReader, columnFile, b.m_data, band, rowsOfA, observer);
        if (options.checkUnusedNumbers) {
            matrixHoldsMore = matrixReader->HoldsAnotherNumber();
            columnHoldsMore[0] = columnReader->HoldsAnotherNumber();
        }
    }
    matrixReader->Close();
    columnReader->Close();

    std::vector<Magnitudes> bSizes;
    for (const Vector& v : columns)
        bSizes.push_back(MeasureVector(v));
    const double readingSeconds = SecondsSince(stageStart);

    // The elimination tells how much of its work is done after each panel.
    // One right-hand side takes the vector routine; several are carried
    // through one elimination, each column bit for bit as alone.
    Report(observer, RunStage::Elimination, 0.0);
    EliminationTrace trace;
    if (observer)
        trace.progress = [observer](double done) { observer->OnProgress(RunStage::Elimination, done); };
    EliminationSummary summary;
    std::vector<Vector> solutions;
    if (k == 1) {
        solutions.push_back(ComputeSolution(a, b, &trace, &summary));
    } else {
        Matrix rhs(g_dimension, static_cast<int>(k));
        for (std::size_t j = 0; j < k; ++j)
            for (int r = 0; r < g_dimension; ++r)
                rhs.SetAt(r, static_cast<int>(j), columns[j].GetAt(r));
        const Matrix x = ComputeSolution(a, rhs, &trace, &summary);
        for (std::size_t j = 0; j < k; ++j) {
            solutions.emplace_back(g_dimension);
            for (int r = 0; r < g_dimension; ++r)
                solutions.back().SetAt(r, x.GetAt(r, static_cast<int>(j)));
        }
    }
    const double eliminationSeconds = SecondsSince(stageStart);
    for (RunReport& report : reports) {
        report.elimination = summary;
        report.seconds.reading = readingSeconds;
        report.seconds.elimination = eliminationSeconds;
    }

    // Read again now, before a solution may replace an input file of the
    // same name. Each report gets what concerns the matrix file, as a run of
    // its own would.
    const std::vector<RunWarning> matrixWarnings = MatrixFileWarnings(summary, matrixFile, a, matrixHoldsMore);
    for (std::size_t j = 0; j < k; ++j)
        AddInputWarnings(reports[j], matrixWarnings, files[j].columnFile.c_str(), columns[j], bSizes[j],
                         columnHoldsMore[j]);

    // Only now, with every input read and closed, are the solutions written,
    // in order; each replaces its previous file once complete.
    Report(observer, RunStage::Writing, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        WriteSolution(files[j].solutionFile.c_str(), solutions[j], observer, j, k);
        reports[j].seconds.writing = SecondsSince(stageStart);
    }

    Report(observer, RunStage::Discrepancy, -1.0);
    std::vector<float> discrepancies;
    for (std::size_t j = 0; j < k; ++j) {
        JudgeSolution(a, columns[j], solutions[j], reports[j]);
        discrepancies.push_back(reports[j].discrepancy);
        reports[j].seconds.discrepancy = SecondsSince(stageStart);
    }
    return discrepancies;
}

} // namespace tarvex
