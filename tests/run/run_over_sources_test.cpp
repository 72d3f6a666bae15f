// The run over sources in memory against the same run over files holding
// the same bytes: the same discrepancies, solution bytes, warnings and
// messages, and nothing created in the folder; the form that returns the
// message gives the same.
#include "run/run_computation.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct SourcesCase {
    const char* name;
    bool solved; // else a DataFileError
    int n;
    bool orderFromColumnFile;
    bool checkUnusedNumbers;
    const char* matrix;                 // nullptr: no such file
    std::vector<const char*> columns;   // nullptr: no such file
};

// What a run gave: the discrepancies and solutions, or the message.
struct Result {
    std::vector<std::uint32_t> discrepancies;
    std::vector<std::string> solutions;
    std::vector<std::string> warnings;
    std::string message;
};

// The request of the case over inputs.
tarvex::RunRequest RequestOf(const SourcesCase& c, tarvex::RunFiles inputs)
{
    tarvex::RunRequest request;
    request.inputs = std::move(inputs);
    request.order = c.orderFromColumnFile ? tarvex::RunOrder::FromColumnFile() : tarvex::RunOrder(c.n);
    request.options.warnUnusedNumbers = c.checkUnusedNumbers;
    return request;
}

// b0.dat, x1.dat, ...
std::string NameOf(char letter, std::size_t j)
{
    std::string name(1, letter);
    name += std::to_string(j);
    name += ".dat";
    return name;
}
std::string ColumnName(std::size_t j) { return NameOf('b', j); }
std::string SolutionName(std::size_t j) { return NameOf('x', j); }

template <typename Run>
Result Outcome(Run run)
{
    Result result;
    tarvex::RunResult ran;
    try {
        ran = run();
    } catch (const tarvex::DataFileError& error) {
        result.message = error.what();
    }
    for (const tarvex::RunReport& report : ran.reports) {
        result.discrepancies.push_back(std::bit_cast<std::uint32_t>(report.discrepancy));
        for (const tarvex::RunWarning& warning : report.warnings)
            result.warnings.push_back(warning.text);
    }
    return result;
}

constexpr char kPrevious[] = "previous\r\n";

Result ThroughFiles(const SourcesCase& c)
{
    if (c.matrix)
        TempFolder::Write("m.dat", c.matrix);
    tarvex::RunFiles files;
    for (std::size_t j = 0; j < c.columns.size(); ++j) {
        if (c.columns[j])
            TempFolder::Write(ColumnName(j), c.columns[j]);
        TempFolder::Write(SolutionName(j), kPrevious);
        files.columns.push_back({tarvex::NumberSource(ColumnName(j)), tarvex::SolutionSink(SolutionName(j))});
    }
    Result result = Outcome([&] { return tarvex::Run(RequestOf(c, files)); });
    for (std::size_t j = 0; j < c.columns.size(); ++j)
        result.solutions.push_back(TempFolder::Read(SolutionName(j)));
    return result;
}

// returned: through TryRun, which returns the message that Run throws.
Result InMemory(const SourcesCase& c, bool returned = false)
{
    const tarvex::NumberSource matrix =
        c.matrix ? tarvex::NumberSource("m.dat", c.matrix) : tarvex::NumberSource("m.dat");
    std::vector<std::string> solutions(c.columns.size(), kPrevious);
    tarvex::RunFiles files{matrix, {}};
    for (std::size_t j = 0; j < c.columns.size(); ++j)
        files.columns.push_back({c.columns[j] ? tarvex::NumberSource(ColumnName(j), c.columns[j])
                                              : tarvex::NumberSource(ColumnName(j)),
                                 tarvex::SolutionSink(SolutionName(j), solutions[j])});
    const tarvex::RunRequest request = RequestOf(c, files);
    Result result = Outcome([&] {
        if (!returned)
            return tarvex::Run(request);
        tarvex::RunResult ran;
        if (tarvex::RunFailure failure = tarvex::TryRun(request, ran))
            throw tarvex::DataFileError(*failure);
        return ran;
    });
    result.solutions = solutions;
    return result;
}

// clang-format off
const SourcesCase kCases[] = {
    {"Solved",             true,  2, false, false, "2 0\n0 4\n",         {"2 8"}},
    {"SeveralColumns",     true,  2, false, true,  "2 0 0 4 5",          {"2 8", "4 4 9", "1 1"}},
    {"ShortMatrixEarly",   false, 3, false, false, "1 2 3\n4 5",         {"1 2 3"}},
    {"ShortColumn",        false, 2, false, false, "1 0 0 1",            {"7"}},
    {"NotANumber",         false, 2, false, false, "1 0\n0,5 1",         {"1 2"}},
    {"ControlZEndsText",   false, 2, false, false, "1 0\x1A 0 1",        {"1 2"}},
    {"BeyondDoubleRange",  true,  2, false, false, "1 0 0 1e999",        {"1 -1e400"}},
    {"Singular",           true,  2, false, false, "1 2 2 4",            {"1 2"}},
    {"NoMatrixFile",       false, 2, false, false, nullptr,              {"1 2"}},
    {"NoColumnFile",       false, 2, false, false, "1 0 0 1",            {nullptr}},
    {"OrderFromColumn",    true,  0, true,  false, "2 0 0 2",            {"4 6"}},
    {"OrderCountMismatch", false, 0, true,  false, "2 0 0 2 9",          {"4 6"}},
    {"OrderShortMatrix",   false, 0, true,  false, "2 0",                {"4 6", "1 1"}},
    {"FurtherColumnShort", false, 0, true,  false, "2 0 0 2",            {"4 6", "1"}},
};
// clang-format on

TEST(RunOverSources, MemoryGivesWhatFilesGive)
{
    for (const SourcesCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Result memory = InMemory(c);
        EXPECT_TRUE(folder.Entries().empty());
        const Result files = ThroughFiles(c);
        EXPECT_EQ(files.message.empty(), c.solved) << files.message;
        EXPECT_EQ(memory.message, files.message);
        EXPECT_EQ(memory.discrepancies, files.discrepancies);
        EXPECT_EQ(memory.warnings, files.warnings);
        EXPECT_EQ(memory.solutions, files.solutions);
        const Result returned = InMemory(c, true);
        EXPECT_EQ(returned.message, memory.message);
        EXPECT_EQ(returned.discrepancies, memory.discrepancies);
        EXPECT_EQ(returned.warnings, memory.warnings);
        EXPECT_EQ(returned.solutions, memory.solutions);
    }
}

} // namespace
