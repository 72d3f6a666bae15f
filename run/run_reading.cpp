#include "run/run_reading.h"

#include "run/file_description.h"
#include "run/number_reader.h"
#include "run/read_failure_text.h"
#include "run/reading_at_once.h"
#include "run/run_failures.h"
#include "run/run_memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace tarvex {

namespace {

// Numbers left in reader, counted up to limit (a reader that goes on for
// ever is not followed to its end).
std::uint64_t CountRest(NumberReader& reader, std::uint64_t limit)
{
    std::vector<double> scratch(std::min<std::uint64_t>(limit, std::uint64_t{1} << 16));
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

// Whether the source is a regular file too short to hold count numbers:
// each takes a character and all but the last a separator after it, so
// count numbers need at least 2 count - 1 bytes. Devices, pipes and files
// that cannot be examined are never called short.
bool IsShorterThanNeeded(const NumberSource& source, std::uint64_t count)
{
    if (count == 0)
        return false;
    const std::optional<std::uint64_t> size = source.RegularSize();
    return size && *size < 2 * count - 1;
}

// Tells the observer (when not null) of the reader's wait for a writer,
// should its file be a named pipe without one.
void TellWriterWait(NumberReader& reader, const char* role, const char* fileName, RunObserver* observer)
{
    if (!observer) {
        reader.SetWriterWait(nullptr);
        return;
    }
    reader.SetWriterWait([observer, notice = "waiting for a writer on the named pipe " + DescribeName(fileName) +
                                             " (the " + role +
                                             " file)"](bool waiting) { observer->OnWriterWait(waiting, notice); });
}

// A reader of the source, or the run's failure when it cannot be opened. A
// named pipe's wait for its writer is told to the observer.
RunFailure Open(const NumberSource& source, const char* role, std::unique_ptr<NumberReader>& reader,
                RunObserver* observer = nullptr)
{
    reader = source.Open();
    TellWriterWait(*reader, role, source.Name(), observer);
    return OpenFailure(*reader, role, source.Name());
}

// The run's failure when a regular file has changed since it was opened:
// checked once its last number is read, the numbers read are those it held
// all along.
RunFailure Unchanged(NumberReader& reader, const char* role, const NumberSource& source)
{
    if (reader.CheckUnchanged())
        return std::nullopt;
    return ReadFailure(reader, role, source.Name(), std::string(), 0, 0);
}

// The text right after the reader's last number, when it is not a number.
Leftover LeftoverOf(NumberReader& reader)
{
    ReadFailureSite site;
    Leftover leftover;
    leftover.text = reader.TextRightAfter(site);
    if (!leftover.text.empty())
        leftover.question = LeftoverQuestion(site);
    return leftover;
}

// With the order from the column file, a file must hold nothing but
// whitespace after its numbers: a reader that has read them all (used) and
// then failed on text is the run's failure.
RunFailure TextAfterTheNumbers(const NumberReader& reader, const char* role, const char* fileName, bool matrix,
                               std::uint64_t n)
{
    const NumberReader::Failure failure = reader.GetFailure();
    if (failure != NumberReader::Failure::NotANumber && failure != NumberReader::Failure::TooLong)
        return std::nullopt;
    const std::uint64_t used = matrix ? n * n : n;
    return ReadFailure(reader, role, fileName, FailurePosition(reader, matrix, used, n), n, used);
}

// Throws a failure there is.
void ThrowIf(const RunFailure& failure)
{
    if (failure)
        throw DataFileError(*failure);
}

// Rows of A a band of the early check holds: few, to stay small.
std::uint64_t SmallBand(std::uint64_t n) { return std::clamp<std::uint64_t>((std::uint64_t{1} << 16) / n, 1, n); }

// Rows of A read at a time: about four million numbers (some 80 MB of
// text), which are read in bulk on all threads, the observer told after
// each band.
std::uint64_t Band(std::uint64_t n) { return n == 0 ? 1 : std::max<std::uint64_t>(1, (std::uint64_t{1} << 22) / n); }

// Reads rows [0, rows) of the n x n A, band rows at a time, each
// band into rowsAt(first row of the band), telling the observer how far it
// got. Returns how many numbers were read: fewer than rows * n when a read
// failed. With inPlace (A taken whole from the reader already) the observer
// alone is told.
template <typename RowsAt>
std::uint64_t ReadRows(NumberReader& matrixReader, std::uint64_t n, std::uint64_t rows, std::uint64_t band,
                       RowsAt rowsAt, RunObserver* observer, bool inPlace = false)
{
    if (inPlace) {
        ReportProgress(observer, RunStage::Reading, static_cast<double>(rows) / static_cast<double>(n));
        return rows * n;
    }
    for (std::uint64_t row = 0; row < rows; row += band) {
        const std::uint64_t count = std::min(band, rows - row) * n;
        const std::uint64_t read = matrixReader.ReadMany(rowsAt(row), count);
        if (read < count)
            return row * n + read;
        ReportProgress(observer, RunStage::Reading, static_cast<double>(row + count / n) / static_cast<double>(n));
    }
    return rows * n;
}

// Reads b whole into column (n elements) and then the rows of A that the
// run reads, as ReadRows does; fails with the first read that fails in the
// order of the run: a row of A, then its element of b. When both come
// through pipes, A and b are read at once instead, A whole (run/
// reading_at_once.h), so that the writer may send them in any order; the
// failure reported is the same. inPlace: A is taken whole already.
template <typename RowsAt>
RunFailure ReadSystem(NumberReader& matrixReader, const char* matrixName, NumberReader& columnReader,
                      const char* columnName, std::uint64_t n, double* column, std::uint64_t band, RowsAt rowsAt,
                      RunObserver* observer, bool inPlace = false)
{
    std::uint64_t columnRead = 0;
    std::uint64_t read = 0;
    std::uint64_t rows = n;
    if (matrixReader.IsStream() && columnReader.IsStream()) {
        ReadAtOnce(
            [&](RunObserver* relay) {
                TellWriterWait(matrixReader, "matrix", matrixName, relay);
                read = ReadRows(matrixReader, n, n, band, rowsAt, relay);
            },
            [&](RunObserver* relay) {
                TellWriterWait(columnReader, "column", columnName, relay);
                columnRead = columnReader.ReadMany(column, n);
            },
            observer);
        TellWriterWait(matrixReader, "matrix", matrixName, observer);
        TellWriterWait(columnReader, "column", columnName, observer);
        rows = columnRead < n ? columnRead + 1 : n;
        read = std::min(read, rows * n);
    } else {
        columnRead = columnReader.ReadMany(column, n);
        rows = columnRead < n ? columnRead + 1 : n;
        read = ReadRows(matrixReader, n, rows, band, rowsAt, observer, inPlace);
    }
    if (read < rows * n)
        return ReadFailure(matrixReader, "matrix", matrixName, FailurePosition(matrixReader, true, read, n), n, n * n);
    if (columnRead < n)
        return ReadFailure(columnReader, "column", columnName, FailurePosition(columnReader, false, columnRead, n), n,
                           n);
    return std::nullopt;
}

// A regular input file too short for the order fails the run whatever it
// holds. It is read here without A, its rows going to a small band that is
// dropped, so that the run's failure comes before the large matrix is
// allocated. None when nothing fails after all (a file that grew since it
// was examined); the run then reads the files again.
RunFailure FailEarlyOnShortFiles(const NumberSource& matrix, const NumberSource& column, std::uint64_t n,
                                 RunObserver* observer)
{
    if (!IsShorterThanNeeded(matrix, n * n) && !IsShorterThanNeeded(column, n))
        return std::nullopt;
    std::unique_ptr<NumberReader> matrixReader;
    std::unique_ptr<NumberReader> columnReader;
    if (RunFailure failure = Open(matrix, "matrix", matrixReader, observer))
        return failure;
    if (RunFailure failure = Open(column, "column", columnReader, observer))
        return failure;
    // Nothing reads what lands in them: left uninitialised.
    const std::unique_ptr<double[]> values(new double[n]);
    const std::uint64_t band = SmallBand(n);
    const std::unique_ptr<double[]> rows(new double[band * n]);
    return ReadSystem(*matrixReader, matrix.Name(), *columnReader, column.Name(), n, values.get(), band,
                      [&](std::uint64_t) { return rows.get(); }, observer);
}

// The order as the column file's count: its numbers, read to its end but
// never past one more than maxOrder, go to values, and the count to order.
// The matrix file, when a regular file too short for the square of that
// count, is counted and refused here, before the large matrix is
// allocated.
RunFailure OrderFromColumnFile(NumberReader& matrixReader, const NumberSource& matrix, NumberReader& columnReader,
                               const NumberSource& column, int maxOrder, std::vector<double>& values, int& order,
                               const RunOptions& options, std::size_t rightHandSides)
{
    values.resize(static_cast<std::size_t>(maxOrder) + 1);
    const std::uint64_t count = columnReader.ReadMany(values.data(), values.size());
    if (count < values.size() && columnReader.GetFailure() != NumberReader::Failure::EndOfContent)
        return ReadFailure(columnReader, "column", column.Name(),
                           FailurePosition(columnReader, false, count, values.size()), count, count + 1);
    if (count > static_cast<std::uint64_t>(maxOrder))
        return ColumnBeyondLimit(column.Name(), maxOrder);
    order = static_cast<int>(count);
    // Whether the run fits comes before anything is read of the matrix.
    if (options.checkMemory)
        if (RunFailure failure =
                CheckRunMemory(order, rightHandSides, !ReadsMatrixAgain(matrix, order), options.availableMemory))
            return failure;
    if (IsShorterThanNeeded(matrix, count * count)) {
        const std::uint64_t held = CountRest(matrixReader, count * count);
        if (matrixReader.GetFailure() != NumberReader::Failure::EndOfContent)
            return ReadFailure(matrixReader, "matrix", matrix.Name(), FailurePosition(matrixReader, true, held, count),
                               count, count * count);
        return CountMismatch(matrix.Name(), column.Name(), held, false, count);
    }
    return std::nullopt;
}

// OrderFromColumnFile for a matrix and a column that both come through
// pipes: the column is read to its end while the matrix's numbers are read
// into matrixNumbers at the same time (run/reading_at_once.h), up to one
// more than the square of the column's count once that is known (of
// maxOrder before), so that their writer may send them in any order. The
// failures are those of the column's read and then of the matrix's, as the
// run reports them; ReadRunInputs takes A from matrixNumbers.
RunFailure OrderAndMatrixAtOnce(NumberReader& matrixReader, const NumberSource& matrix, NumberReader& columnReader,
                                const NumberSource& column, int maxOrder, std::vector<double>& values, int& order,
                                std::vector<double>& matrixNumbers, RunObserver* observer)
{
    const std::uint64_t largest = static_cast<std::uint64_t>(maxOrder);
    std::atomic<std::uint64_t> wanted{largest * largest + 1};
    std::uint64_t count = 0;
    values.resize(static_cast<std::size_t>(maxOrder) + 1);
    matrixNumbers.clear();
    ReadAtOnce(
        [&](RunObserver* relay) {
            TellWriterWait(matrixReader, "matrix", matrix.Name(), relay);
            constexpr std::uint64_t kChunk = std::uint64_t{1} << 16;
            for (std::uint64_t size = 0; size < wanted.load(std::memory_order_relaxed);) {
                const std::uint64_t part = std::min(kChunk, wanted.load(std::memory_order_relaxed) - size);
                matrixNumbers.resize(static_cast<std::size_t>(size + part));
                const std::uint64_t read = matrixReader.ReadMany(matrixNumbers.data() + size, part);
                size += read;
                matrixNumbers.resize(static_cast<std::size_t>(size));
                if (read < part)
                    break;
            }
        },
        [&](RunObserver* relay) {
            TellWriterWait(columnReader, "column", column.Name(), relay);
            count = columnReader.ReadMany(values.data(), values.size());
            if (count <= largest)
                wanted.store(std::min(wanted.load(std::memory_order_relaxed), count * count + 1),
                             std::memory_order_relaxed);
        },
        observer);
    TellWriterWait(matrixReader, "matrix", matrix.Name(), observer);
    TellWriterWait(columnReader, "column", column.Name(), observer);
    if (count < values.size() && columnReader.GetFailure() != NumberReader::Failure::EndOfContent)
        return ReadFailure(columnReader, "column", column.Name(),
                           FailurePosition(columnReader, false, count, values.size()), count, count + 1);
    if (count > largest)
        return ColumnBeyondLimit(column.Name(), maxOrder);
    order = static_cast<int>(count);
    const std::uint64_t held = matrixNumbers.size();
    if (held < count * count) {
        if (matrixReader.GetFailure() != NumberReader::Failure::EndOfContent)
            return ReadFailure(matrixReader, "matrix", matrix.Name(), FailurePosition(matrixReader, true, held, count),
                               count, count * count);
        return CountMismatch(matrix.Name(), column.Name(), held, false, count);
    }
    return std::nullopt;
}

// A further column file of a run with several: exactly n numbers (with the
// order from the column file: exactly as many as the first column file
// holds), added to columns, read whole before the matrix so that a failing
// one stops the run early. holdsMore is set when, with a given order and
// the check asked for, it holds more than n.
RunFailure ReadFurtherColumn(const NumberSource& column, const NumberSource& firstColumn, std::uint64_t n,
                             bool orderFromColumnFile, const RunOptions& options, std::vector<Vector>& columns,
                             bool& holdsMore, Leftover& leftover)
{
    std::unique_ptr<NumberReader> reader;
    if (RunFailure failure = Open(column, "column", reader, options.observer))
        return failure;
    Vector b(static_cast<int>(n));
    const std::uint64_t read = reader->ReadMany(b.m_data, n);
    if (read < n && (!orderFromColumnFile || reader->GetFailure() != NumberReader::Failure::EndOfContent))
        return ReadFailure(*reader, "column", column.Name(), FailurePosition(*reader, false, read, n), n, n);
    if (read == n && !orderFromColumnFile && options.warnUnusedNumbers)
        leftover = LeftoverOf(*reader);
    const bool more =
        read == n && (orderFromColumnFile || options.warnUnusedNumbers) && reader->HoldsAnotherNumber();
    if (orderFromColumnFile && (read < n || more))
        return FurtherColumnMismatch(column.Name(), firstColumn.Name(), read, more, n);
    if (RunFailure failure =
            orderFromColumnFile ? TextAfterTheNumbers(*reader, "column", column.Name(), false, n) : std::nullopt)
        return failure;
    if (RunFailure failure = Unchanged(*reader, "column", column))
        return failure;
    holdsMore = !orderFromColumnFile && options.warnUnusedNumbers && more;
    reader->Close();
    columns.push_back(b);
    return std::nullopt;
}

} // namespace

RunFailure ReadRunInputs(const NumberSource& matrix, const std::vector<const NumberSource*>& columns,
                         RunOrder requested, const RunOptions& options, RunInputs& inputs)
{
    const NumberSource& column = *columns.front();
    RunObserver* const observer = options.observer;
    const bool orderFromColumnFile = !requested.IsGiven();
    inputs.order = requested.Value();

    // Without the order the column file is read first, whole: it gives the
    // order. Nothing is created: a missing input file stops the run here.
    std::vector<double> firstColumn;
    std::unique_ptr<NumberReader> matrixReader;
    std::unique_ptr<NumberReader> columnReader;
    // Both through pipes: A is read at once with b, into these numbers.
    bool matrixReadAlready = false;
    std::vector<double> matrixNumbers;
    if (orderFromColumnFile) {
        if (RunFailure failure = Open(matrix, "matrix", matrixReader, observer))
            return failure;
        if (RunFailure failure = Open(column, "column", columnReader, observer))
            return failure;
        matrixReadAlready = matrixReader->IsStream() && columnReader->IsStream();
        if (RunFailure failure =
                matrixReadAlready ? OrderAndMatrixAtOnce(*matrixReader, matrix, *columnReader, column, options.maxOrder,
                                                         firstColumn, inputs.order, matrixNumbers, observer)
                                  : OrderFromColumnFile(*matrixReader, matrix, *columnReader, column, options.maxOrder,
                                                        firstColumn, inputs.order, options, columns.size()))
            return failure;
    } else if (RunFailure failure =
                   FailEarlyOnShortFiles(matrix, column, static_cast<std::uint64_t>(inputs.order), observer)) {
        return failure;
    }
    const int order = inputs.order;
    const std::uint64_t n = static_cast<std::uint64_t>(order);
    // The order counted from pipes read at once: does the run fit, before
    // the matrix is held as A? (From a file it was checked before reading
    // the matrix.)
    if (matrixReadAlready && options.checkMemory)
        if (RunFailure failure = CheckRunMemory(order, columns.size(), true, options.availableMemory))
            return failure;

    // Further right-hand sides are small: they are read whole now, before
    // the matrix, and their solutions are bit for bit those of runs of
    // their own.
    inputs.columns.clear();
    inputs.columnHoldsMore.assign(columns.size(), false);
    inputs.columnLeftovers.assign(columns.size(), Leftover{});
    inputs.matrixLeftover = Leftover{};
    for (std::size_t j = 1; j < columns.size(); ++j) {
        bool more = false;
        if (RunFailure failure = ReadFurtherColumn(*columns[j], column, n, orderFromColumnFile, options, inputs.columns,
                                                   more, inputs.columnLeftovers[j]))
            return failure;
        inputs.columnHoldsMore[j] = more;
    }

    inputs.columns.insert(inputs.columns.begin(), Vector(order));
    Vector& b = inputs.columns.front();
    if (!orderFromColumnFile) {
        if (RunFailure failure = Open(matrix, "matrix", matrixReader, observer))
            return failure;
        if (RunFailure failure = Open(column, "column", columnReader, observer))
            return failure;
    }
    // A matrix decoded whole already (a file of another format) becomes A
    // as it lies; any other is read into A.
    std::optional<Matrix> decoded = matrixReadAlready ? std::nullopt : matrixReader->TakeMatrix(order, order);
    const bool inPlace = decoded.has_value();
    if (inPlace)
        inputs.a.emplace(std::move(*decoded));
    else
        inputs.a.emplace(order, order, Matrix::Unset{});
    decoded.reset();
    Matrix& a = *inputs.a;

    // The files are read as if in step, a row of A and then its element of
    // b, and the first read that fails in that order stops the run: b is
    // read whole first (it is small), then A up to the row after which the
    // column file fails, if it does.
    const std::uint64_t band = Band(n);
    const auto rowsOfA = [&](std::uint64_t row) { return a.Row(static_cast<int>(row)); };
    inputs.matrixHoldsMore = false;
    if (orderFromColumnFile) {
        std::copy(firstColumn.begin(), firstColumn.begin() + static_cast<std::ptrdiff_t>(n), b.m_data);
        // (Read already: at least n^2 numbers, or the run has failed.)
        const std::uint64_t read = matrixReadAlready ? std::min<std::uint64_t>(matrixNumbers.size(), n * n)
                                                     : ReadRows(*matrixReader, n, n, band, rowsOfA, observer, inPlace);
        if (matrixReadAlready) {
            std::copy(matrixNumbers.begin(), matrixNumbers.begin() + static_cast<std::ptrdiff_t>(read), a.m_data);
            ReportProgress(observer, RunStage::Reading, 1.0);
        }
        if (read < n * n) {
            if (matrixReader->GetFailure() != NumberReader::Failure::EndOfContent)
                return ReadFailure(*matrixReader, "matrix", matrix.Name(),
                                   FailurePosition(*matrixReader, true, read, n), n, n * n);
            return CountMismatch(matrix.Name(), column.Name(), read, false, n);
        }
        // Exactly n^2: the rest is counted for the message, up to a count
        // past the largest order's.
        const std::uint64_t largest = static_cast<std::uint64_t>(options.maxOrder);
        const std::uint64_t limit = largest * largest + 1;
        const std::uint64_t readAlready = matrixReadAlready ? matrixNumbers.size() - n * n : 0;
        std::vector<double>().swap(matrixNumbers);
        const std::uint64_t rest = readAlready + CountRest(*matrixReader, limit - std::min(limit, n * n + readAlready));
        if (rest > 0)
            return CountMismatch(matrix.Name(), column.Name(), n * n + rest, n * n + rest >= limit, n);
        if (RunFailure failure = TextAfterTheNumbers(*matrixReader, "matrix", matrix.Name(), true, n))
            return failure;
    } else {
        if (RunFailure failure = ReadSystem(*matrixReader, matrix.Name(), *columnReader, column.Name(), n, b.m_data,
                                            band, rowsOfA, observer, inPlace))
            return failure;
        if (options.warnUnusedNumbers) {
            // Before the look for another number, which would use it up.
            inputs.matrixLeftover = LeftoverOf(*matrixReader);
            inputs.columnLeftovers[0] = LeftoverOf(*columnReader);
            inputs.matrixHoldsMore = matrixReader->HoldsAnotherNumber();
            inputs.columnHoldsMore[0] = columnReader->HoldsAnotherNumber();
        }
    }
    if (RunFailure failure = Unchanged(*matrixReader, "matrix", matrix))
        return failure;
    if (RunFailure failure = Unchanged(*columnReader, "column", column))
        return failure;
    inputs.matrixStamp.reset();
    if (!matrixReadAlready && !matrixReader->IsStream() && ReadsMatrixAgain(matrix, order))
        inputs.matrixStamp = StampWhenOpened(*matrixReader);
    matrixReader->Close();
    columnReader->Close();
    return std::nullopt;
}

Matrix ReadMatrix(const NumberSource& matrix, int order)
{
    const std::uint64_t n = static_cast<std::uint64_t>(order);
    std::unique_ptr<NumberReader> reader;
    // A regular file too short for the order fails before the matrix is
    // allocated: it is read into a small band that is dropped. (Should it
    // have grown meanwhile, it is read again below.)
    if (IsShorterThanNeeded(matrix, n * n)) {
        ThrowIf(Open(matrix, "matrix", reader));
        const std::uint64_t band = SmallBand(n);
        const std::unique_ptr<double[]> rows(new double[band * n]);
        const std::uint64_t read =
            ReadRows(*reader, n, n, band, [&](std::uint64_t) { return rows.get(); }, nullptr);
        if (read < n * n)
            throw DataFileError(ReadFailure(*reader, "matrix", matrix.Name(), FailurePosition(*reader, true, read, n),
                                            n, n * n));
    }
    ThrowIf(Open(matrix, "matrix", reader));
    // A matrix decoded whole already (a file of another format) is taken
    // as it lies.
    if (std::optional<Matrix> decoded = reader->TakeMatrix(order, order)) {
        ThrowIf(Unchanged(*reader, "matrix", matrix));
        return std::move(*decoded);
    }
    Matrix a(order, order, Matrix::Unset{});
    const std::uint64_t read =
        ReadRows(*reader, n, n, Band(n), [&](std::uint64_t row) { return a.Row(static_cast<int>(row)); }, nullptr);
    if (read < n * n)
        throw DataFileError(ReadFailure(*reader, "matrix", matrix.Name(), FailurePosition(*reader, true, read, n), n,
                                        n * n));
    ThrowIf(Unchanged(*reader, "matrix", matrix));
    return a;
}

Vector ReadColumn(const NumberSource& column, int order)
{
    const std::uint64_t n = static_cast<std::uint64_t>(order);
    std::unique_ptr<NumberReader> reader;
    ThrowIf(Open(column, "column", reader));
    Vector b(order);
    const std::uint64_t read = reader->ReadMany(b.m_data, n);
    if (read < n)
        throw DataFileError(ReadFailure(*reader, "column", column.Name(), FailurePosition(*reader, false, read, n), n,
                                        n));
    ThrowIf(Unchanged(*reader, "column", column));
    return b;
}

std::string NumberText(const NumberSource& source, std::uint64_t index)
{
    if (!source.RegularSize())
        return std::string();
    const std::unique_ptr<NumberReader> reader = source.Open();
    if (CountRest(*reader, index) != index)
        return std::string();
    double value = 0.0;
    std::string text;
    if (!reader->Read(value, &text) || std::isfinite(value))
        return std::string();
    return text;
}

} // namespace tarvex
