#include "run/run_computation.h"

#include "core/elimination.h"
#include "core/matrix.h"
#include "core/residual.h"
#include "core/vector.h"
#include "run/number_reader.h"
#include "run/number_scan.h"
#include "run/number_writer.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tarvex {

int g_dimension = 0;

namespace {

// The description of an errno, in English whatever the locale.
std::string Reason(int errorNumber)
{
    const char* text = ::strerrordesc_np(errorNumber);
    return text ? text : "Unknown error " + std::to_string(errorNumber);
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// "matrix file "m.dat"" and the like.
std::string FileNamed(const char* role, const char* fileName) { return std::string(role) + " file " + Quoted(fileName); }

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
        throw DataFileError("Cannot read the " + file + ": " + Reason(reader.ErrorNumber()) + ".");
    case NumberReader::Failure::NotANumber:
        throw DataFileError("The " + file + " holds text that is not a number" + where + ": " +
                            Quoted(reader.FailureText().c_str()) + ".");
    case NumberReader::Failure::TooLong:
        throw DataFileError("The " + file + " holds a number longer than " + std::to_string(kMaxNumberLength) +
                            " characters" + where + ": " + Quoted(reader.FailureText().c_str()) + ".");
    case NumberReader::Failure::EndOfContent:
    case NumberReader::Failure::None:
        break;
    }
    throw DataFileError("The " + file + " ends early" + where + ": it holds " + Numbers(reader.NumbersRead()) +
                        " and order " + std::to_string(g_dimension) + " needs " + std::to_string(needed) + ".");
}

void CheckOpened(const NumberReader& reader, const char* role, const char* fileName)
{
    if (reader.GetState() == NumberReader::State::Failed)
        ThrowReadFailure(reader, role, fileName, "the start", 0);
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
    Matrix a(g_dimension, g_dimension);
    Vector b(g_dimension);
    Vector x(g_dimension);
    Report(observer, RunStage::Reading, 0.0);

    // Nothing is created: a missing input file stops the run here.
    NumberReader matrixReader(matrixFile);
    CheckOpened(matrixReader, "matrix", matrixFile);
    NumberReader columnReader(columnFile);
    CheckOpened(columnReader, "column", columnFile);

    // The two files are read in step: a row of A, then its element of b.
    double value = 0.0;
    for (int i = 0; i < g_dimension; ++i) {
        for (int j = 0; j < g_dimension; ++j) {
            if (!matrixReader.Read(value)) {
                const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
                ThrowReadFailure(matrixReader, "matrix", matrixFile,
                                 "row " + std::to_string(i + 1) + ", column " + std::to_string(j + 1), n * n);
            }
            a.SetAt(i, j, value);
        }
        if (!columnReader.Read(value))
            ThrowReadFailure(columnReader, "column", columnFile, "element " + std::to_string(i + 1),
                             static_cast<std::uint64_t>(g_dimension));
        b.SetAt(i, value);
        Report(observer, RunStage::Reading, static_cast<double>(i + 1) / g_dimension);
    }
    matrixReader.Close();
    columnReader.Close();

    Report(observer, RunStage::Elimination, -1.0);
    x = ComputeSolution(a, b);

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
