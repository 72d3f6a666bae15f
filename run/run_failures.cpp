#include "run/run_failures.h"

#include "run/file_description.h"
#include "run/number_scan.h"
#include "run/run_basics.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace tarvex {

namespace {

// The description of an errno, in English whatever the locale.
std::string Reason(int errorNumber)
{
    const char* text = ::strerrordesc_np(errorNumber);
    return text ? text : "Unknown error " + std::to_string(errorNumber);
}

// The pieces joined in one string, made at its full length at once.
std::string Joined(std::initializer_list<std::string_view> pieces)
{
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces)
        text += piece;
    return text;
}

// How a regular file changed while it was read: "got shorter, from 200 to
// 120 bytes,", "grew from 200 to 260 bytes", "was modified".
std::string DescribeChange(const NumberReader& reader)
{
    const std::uint64_t before = reader.SizeWhenOpened();
    const std::uint64_t after = reader.SizeWhenChanged();
    const std::string sizes = "from " + std::to_string(before) + " to " + std::to_string(after) + " bytes";
    if (after < before)
        return "got shorter, " + sizes + ",";
    if (after > before)
        return "grew " + sizes;
    return "was modified";
}

} // namespace

std::string Numbers(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " number" : " numbers");
}

std::string MatrixPosition(std::uint64_t index, std::uint64_t n)
{
    return "row " + std::to_string(index / n + 1) + ", column " + std::to_string(index % n + 1);
}

std::string FailurePosition(const NumberReader& reader, bool matrix, std::uint64_t read, std::uint64_t n)
{
    const NumberReader::Failure failure = reader.GetFailure();
    std::uint64_t index = read;
    if (failure == NumberReader::Failure::NotANumber || failure == NumberReader::Failure::TooLong)
        index -= std::min<std::uint64_t>(index, reader.FailureSite().numbersBefore);
    const std::uint64_t used = matrix ? n * n : n;
    const bool after = index >= used && used > 0;
    if (after)
        index = used - 1;
    const std::string place = matrix ? MatrixPosition(index, n) : "element " + std::to_string(index + 1);
    return after ? "after " + place : place;
}

namespace {

// The failure of message about the named file, with the errno of the call
// that failed (0: none did).
DataFileFailure About(std::string message, const char* fileName, int errorNumber = 0)
{
    DataFileFailure failure(std::move(message));
    failure.fileName = fileName;
    failure.errorNumber = errorNumber;
    return failure;
}

// The words of a reader's failure.
std::string ReadFailureText(const NumberReader& reader, const char* role, const char* fileName,
                            const std::string& position, std::uint64_t n, std::uint64_t needed);

} // namespace

DataFileFailure ReadFailure(const NumberReader& reader, const char* role, const char* fileName,
                            const std::string& position, std::uint64_t n, std::uint64_t needed)
{
    const bool systemCall = reader.GetFailure() == NumberReader::Failure::CannotOpen ||
                            reader.GetFailure() == NumberReader::Failure::CannotRead;
    return About(ReadFailureText(reader, role, fileName, position, n, needed), fileName,
                 systemCall ? reader.ErrorNumber() : 0);
}

namespace {

std::string ReadFailureText(const NumberReader& reader, const char* role, const char* fileName,
                            const std::string& position, std::uint64_t n, std::uint64_t needed)
{
    const std::string file = DescribeFile(role, fileName);
    const bool after = position.rfind("after ", 0) == 0;
    // (Numbers decoded from a file of another format have no line.)
    const std::string where =
        reader.FailureLine() == 0
            ? Joined({after ? " " : " at ", position})
            : Joined({after ? " " : " at ", position, " (line ", std::to_string(reader.FailureLine()), ")"});
    switch (reader.GetFailure()) {
    case NumberReader::Failure::CannotOpen:
        return Joined({"Cannot open the ", file, ": ", Reason(reader.ErrorNumber()), "."});
    case NumberReader::Failure::CannotRead:
        return Joined({"Cannot read the ", file, where, ": ", Reason(reader.ErrorNumber()), "."});
    case NumberReader::Failure::NotANumber:
        return Joined({"The ", file, " holds text that is not a number", where, ": ",
                       DescribeFailedText(reader.FailureSite()), "."});
    case NumberReader::Failure::TooLong:
        return Joined({"The ", file, " holds a number longer than ", std::to_string(kMaxNumberLength), " characters",
                       where, ": ", DescribeFailedText(reader.FailureSite()), "."});
    case NumberReader::Failure::Changed:
        return Joined({"The numbers read cannot be used: the ", role, " file changed while it was read (",
                       DescribeName(fileName), " ", DescribeChange(reader),
                       " after it was opened). Run again once nothing writes to it."});
    case NumberReader::Failure::Refused: return Joined({"The ", file, " ", reader.FailureText(), "."});
    case NumberReader::Failure::EndOfContent:
    case NumberReader::Failure::None:
        break;
    }
    return Joined({"The ", file, " ends early", where, ": it holds ", Numbers(reader.NumbersRead()), " and order ",
                   std::to_string(n), " needs ", std::to_string(needed),
                   reader.TextAfterEndByte() ? "; a byte 0x1A (Ctrl+Z) there ends the text that is read" : "", "."});
}

} // namespace

RunFailure OpenFailure(const NumberReader& reader, const char* role, const char* fileName)
{
    if (reader.GetState() != NumberReader::State::Failed)
        return std::nullopt;
    return ReadFailure(reader, role, fileName, std::strcmp(role, "matrix") == 0 ? "row 1, column 1" : "element 1", 0, 0);
}

void ThrowWriteFailure(const NumberWriter& writer, const char* fileName)
{
    const char* verb = "write";
    if (writer.GetFailure() == NumberWriter::Failure::CannotCreate)
        verb = "create";
    else if (writer.GetFailure() == NumberWriter::Failure::CannotReplace)
        verb = "replace";
    throw DataFileError(About(std::string("Cannot ") + verb + " the " + DescribeFile("solution", fileName) + ": " +
                                  Reason(writer.ErrorNumber()) + ".",
                              fileName, writer.ErrorNumber()));
}

DataFileFailure CountMismatch(const char* matrixFile, const char* columnFile, std::uint64_t matrixCount, bool more,
                              std::uint64_t n)
{
    DataFileFailure failure("The " + DescribeFile("matrix", matrixFile) + " holds " + (more ? "more than " : "") +
                                Numbers(matrixCount) + " and the " + DescribeFile("column", columnFile) + " holds " +
                                Numbers(n),
                            "the order is the column file's count, " + std::to_string(n) +
                                ", and the matrix file must hold exactly " + Numbers(n * n));
    failure.fileName = matrixFile;
    return failure;
}

DataFileFailure ColumnBeyondLimit(const char* columnFile, int maxOrder)
{
    DataFileFailure failure("The " + DescribeFile("column", columnFile) + " holds more than " +
                                Numbers(static_cast<std::uint64_t>(maxOrder)),
                            "the order is its count, at most " + std::to_string(maxOrder));
    failure.fileName = columnFile;
    return failure;
}

DataFileFailure FurtherColumnMismatch(const char* columnFile, const char* firstColumnFile, std::uint64_t count,
                                      bool more, std::uint64_t n)
{
    DataFileFailure failure("The " + DescribeFile("column", columnFile) + " holds " + (more ? "more than " : "") +
                                Numbers(count) + " and the " + DescribeFile("column", firstColumnFile) + " holds " +
                                Numbers(n),
                            "the order is the first column file's count, " + std::to_string(n) +
                                ", and every column file must hold exactly " + Numbers(n));
    failure.fileName = columnFile;
    return failure;
}

} // namespace tarvex
