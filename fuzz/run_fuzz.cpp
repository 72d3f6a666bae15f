// A whole run over two arbitrary files at small orders, in a scratch folder
// that already holds a previous solution file. Either the run writes the
// complete solution, byte for byte what the plainly transcribed rules and the
// reference elimination give, and returns their discrepancy; or it raises
// DataFileError, at the number where the rules fail, naming that file and
// position, with the previous solution file byte-identical. Either way the
// folder holds no other file afterwards.
//
// Input: one byte of setup, then the matrix file's bytes up to the first NUL
// byte and the column file's bytes after it. Setup bits 0-2: the order
// (0 to 7); bit 3: one file for matrix and column; bit 4: the solution
// replaces the matrix file; bits 5-7 all set: no matrix file, 6 (110): no
// column file.
//
// A hash of the input picks real files for 1 input in 16: there the texts
// are written to the folder and the run reads and replaces files. The others
// drive the same run with the texts in memory and the solution written to
// memory, under the same names (a missing file is still looked for in the
// folder, which then holds nothing).
#include "fuzz_support.h"
#include "literal_run.h"
#include "run/matrix_market_format.h"
#include "run/npy_format.h"
#include "run/run_computation.h"

#include <bit>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

constexpr char kPrevious[] = "previous\r\n";

void WriteFile(const std::string& name, std::string_view bytes)
{
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(file >= 0, "open %s: %s", name.c_str(), std::strerror(errno));
    FUZZ_CHECK(::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write %s",
               name.c_str());
    ::close(file);
}

std::string ReadFile(const std::string& name)
{
    std::string content;
    const int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(file >= 0, "open %s: %s", name.c_str(), std::strerror(errno));
    char buffer[4096];
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<std::size_t>(n));
    ::close(file);
    return content;
}

// What the rules give for a run: the solution file and discrepancy, or the
// start of the message of the first read that fails.
struct Outcome {
    bool ok = false;
    std::string solution;
    float discrepancy = 0.0f;
    std::string message; // the message's start: up to the quoted text, or up to the full stop that a hint may precede
};

// The message's start for the first read that fails, appended to message
// piece by piece (a string per piece is an allocation each under ASan).
void AppendReadFailure(std::string& message, const literal::Reader& reader, const std::string& file,
                       std::string_view position, std::uint64_t needed, int n)
{
    const auto where = [&] {
        message.append(" at ").append(position).append(" (line ");
        message.append(std::to_string(reader.FailureLine())).append(")");
    };
    message.append("The ").append(file);
    switch (reader.GetFailure()) {
    case literal::Reader::Failure::NotANumber:
        message.append(" holds text that is not a number");
        where();
        message.append(": \"");
        return;
    case literal::Reader::Failure::TooLong:
        message.append(" holds a number longer than 27 characters");
        where();
        message.append(": \"");
        return;
    default:
        break;
    }
    // Up to the count: a hint may follow it (a byte 0x1A that ends the text).
    const std::uint64_t held = reader.NumbersRead();
    message.append(" ends early");
    where();
    message.append(": it holds ").append(std::to_string(held)).append(held == 1 ? " number" : " numbers");
    message.append(" and order ").append(std::to_string(n)).append(" needs ").append(std::to_string(needed));
}

// The outcome is kept from one input to the next, its strings emptied.
void Reset(Outcome& outcome)
{
    outcome.ok = false;
    outcome.solution.clear();
    outcome.discrepancy = 0.0f;
    outcome.message.clear();
}

void Expect(Outcome& outcome, std::string_view matrixText, std::string_view columnText, int n,
            const std::string& matrixRole, const std::string& columnRole)
{
    outcome.ok = literal::Run(
        matrixText, columnText, n, outcome.solution, outcome.discrepancy, [&](const literal::ReadFailure& failure) {
            // At orders below 10 the position fits in a
            // string's own room: no allocation.
            if (failure.inMatrix)
                AppendReadFailure(outcome.message, failure.reader, matrixRole,
                                  "row " + std::to_string(failure.row) + ", column " + std::to_string(failure.column),
                                  static_cast<std::uint64_t>(n) * n, n);
            else
                AppendReadFailure(outcome.message, failure.reader, columnRole, "element " + std::to_string(failure.row),
                                  n, n);
        });
}

// What the run gave: its discrepancy, or the message of its DataFileError.
struct Result {
    bool ok = false;
    float discrepancy = 0.0f;
    std::string message;
};

// run gives the discrepancy, or the whole Result.
template <typename Run>
Result ResultOf(Run run)
{
    Result result;
    try {
        if constexpr (std::is_same_v<decltype(run()), Result>) {
            result = run();
        } else {
            result.discrepancy = run();
            result.ok = true;
        }
    } catch (const tarvex::DataFileError& error) {
        result.message = error.what();
    }
    return result;
}

// The run's result and solution against the rules; previous is what the
// solution held before.
void CheckResult(const Result& result, const Outcome& expected, const std::string& solution,
                 const std::string& previous)
{
    FUZZ_CHECK(result.ok == expected.ok, "the run %s, the rules say \"%s\"",
               result.ok ? "succeeds" : result.message.c_str(), expected.message.c_str());
    if (result.ok) {
        FUZZ_CHECK(solution == expected.solution, "the solution file holds \"%s\" instead of \"%s\"",
                   fuzz::Printable(solution).c_str(), fuzz::Printable(expected.solution).c_str());
        FUZZ_CHECK(std::bit_cast<std::uint32_t>(result.discrepancy) ==
                       std::bit_cast<std::uint32_t>(expected.discrepancy),
                   "discrepancy %a instead of %a", result.discrepancy, expected.discrepancy);
        return;
    }
    // After the start the rules give comes the quoted text, or the full
    // stop, or a hint ("; a byte 0x1A ... ends the text that is read.").
    const std::string& message = result.message;
    const bool startsRight = message.compare(0, expected.message.size(), expected.message) == 0;
    const char next = message.size() > expected.message.size() ? message[expected.message.size()] : '\0';
    const char last = expected.message.empty() ? '\0' : expected.message.back();
    const bool whole = last == '"' || last == '.';
    FUZZ_CHECK(startsRight && (whole || next == '.' || next == ';'), "message \"%s\", expected \"%s\"",
               fuzz::Printable(message).c_str(), fuzz::Printable(expected.message).c_str());
    FUZZ_CHECK(solution == previous, "the previous solution file changed");
}

// The files' names in the scratch folder, and how messages name them: made
// once, as they stay the same for every input.
struct Names {
    std::string matrix = fuzz::ScratchFolder() + "/m.dat";
    std::string column = fuzz::ScratchFolder() + "/s.dat";
    std::string solution = fuzz::ScratchFolder() + "/solution.dat";
    std::string matrixRole = "matrix file \"" + matrix + "\"";
    std::string columnRole = "column file \"" + column + "\"";
    std::string matrixAsColumnRole = "column file \"" + matrix + "\"";
};

const Names& FileNames()
{
    static const Names names;
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t setup = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view matrixText = rest.substr(0, nul);
    const std::string_view columnText = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    const int n = setup & 7;
    const bool oneFile = setup & 8;
    const bool replacesMatrix = setup & 16;
    const bool noMatrix = (setup >> 5) == 7;
    const bool noColumn = (setup >> 5) == 6 && !oneFile;
    const bool throughFiles = fuzz::InputHash(data, size) % 16 == 0;
    // Files of the other formats are not text, and the rules here are the
    // text's: data_formats_fuzz takes them.
    for (const std::string_view text : {matrixText, columnText})
        if (tarvex::IsNpyFile(text) || tarvex::IsMatrixMarketFile(text))
            return 0;

    const Names& names = FileNames();
    const std::string& folder = fuzz::ScratchFolder();
    const std::string& matrixName = names.matrix;
    const std::string& columnName = oneFile ? names.matrix : names.column;
    const std::string& previousName = names.solution;
    const std::string& solutionName = replacesMatrix ? matrixName : previousName;
    const std::string& columnRole = oneFile ? names.matrixAsColumnRole : names.columnRole;

    static Outcome expected;
    Reset(expected);
    if (noMatrix)
        expected.message.append("Cannot open the ").append(names.matrixRole).append(": No such file or directory.");
    else if (noColumn)
        expected.message.append("Cannot open the ").append(columnRole).append(": No such file or directory.");
    else
        Expect(expected, matrixText, oneFile ? matrixText : columnText, n, names.matrixRole, columnRole);

    if (!throughFiles) {
        // Kept from one input to the next, emptied: their memory is
        // allocated once.
        static std::string previous, solution;
        static tarvex::RunRequest request;
        static tarvex::RunResult ran;
        // The previous solution: the matrix text when it is the matrix file.
        if (replacesMatrix && !noMatrix)
            previous.assign(matrixText);
        else
            previous.assign(kPrevious);
        solution.assign(previous);
        tarvex::RunFiles files{noMatrix ? tarvex::NumberSource(matrixName) : tarvex::NumberSource(matrixName, matrixText),
                               {}};
        files.columns.push_back({noColumn || (oneFile && noMatrix)
                                     ? tarvex::NumberSource(columnName)
                                     : tarvex::NumberSource(columnName, oneFile ? matrixText : columnText),
                                 tarvex::SolutionSink(solutionName, solution)});
        request.inputs = std::move(files);
        request.order = n;
        // The original program's run: the numbers after those used unread.
        request.options.warnUnusedNumbers = false;
        // A failing data file comes back as its message: no exception for
        // most inputs. The file path below takes the throwing form.
        const Result result = ResultOf([&] {
            if (tarvex::RunFailure failure = tarvex::TryRun(request, ran))
                return Result{false, 0.0f, failure->Text()};
            return Result{true, ran.Discrepancy(), std::string()};
        });
        CheckResult(result, expected, solution, previous);
        return 0;
    }

    // The folder is empty: it holds what is written here, in name order.
    std::vector<std::string> before;
    if (!noMatrix) {
        WriteFile(matrixName, matrixText);
        before.push_back("m.dat");
    }
    if (!noColumn && !oneFile) {
        WriteFile(columnName, columnText);
        before.push_back("s.dat");
    }
    WriteFile(previousName, kPrevious);
    before.push_back("solution.dat");
    const Result result = ResultOf(
        [&] { return tarvex::RunComputation(matrixName.c_str(), columnName.c_str(), solutionName.c_str(), n); });
    const std::vector<std::string> after = fuzz::Entries(folder);
    FUZZ_CHECK(after == before, "the folder holds \"%s\" instead of \"%s\"", fuzz::Joined(after).c_str(),
               fuzz::Joined(before).c_str());
    CheckResult(result, expected, ReadFile(result.ok || !replacesMatrix ? solutionName : previousName), kPrevious);
    if (!noMatrix && !(result.ok && replacesMatrix))
        FUZZ_CHECK(ReadFile(matrixName) == matrixText, "the matrix file changed");
    // The memory path looks for a missing file here: nothing stays.
    for (const std::string& name : after)
        ::unlink((folder + "/" + name).c_str());
    return 0;
}
