// Matrix and column files in NumPy's .npy and in Matrix Market format
// against the same system in the text format: the same solution file, byte
// for byte, and the same discrepancy. Files of those formats that cannot
// be taken are refused with a message that names the file and says why;
// .npy solution files and the C form of infinities and NaNs are written as
// NumPy reads them.
#include "run/matrix_market_format.h"
#include "run/npy_format.h"
#include "run/run_computation.h"
#include "run/solution_writing.h"
#include "pipe_writer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Numbers = std::vector<double>;

// The bytes of values of type T, in little- or big-endian order.
template <typename T>
std::string Bytes(const std::vector<T>& values, bool bigEndian = false)
{
    std::string bytes;
    for (const T value : values) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if (bigEndian)
            std::reverse(raw, raw + sizeof(T));
        bytes.append(raw, sizeof(T));
    }
    return bytes;
}

// A version 1.0 .npy file as NumPy writes it.
std::string Npy(const std::string& descr, const std::string& shape, const std::string& data, bool fortran = false)
{
    std::string dict =
        "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': " + shape + ", }";
    dict.append((64 - (10 + dict.size() + 1) % 64) % 64, ' ');
    dict += '\n';
    std::string file = "\x93NUMPY\x01";
    file += '\0';
    file += static_cast<char>(dict.size() & 0xFF);
    file += static_cast<char>(dict.size() >> 8);
    return file + dict + data;
}

// The numbers as a text file, each written so that it reads back exactly.
std::string Text(const Numbers& values)
{
    std::string text;
    for (const double value : values) {
        char digits[32];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        text += '\n';
    }
    return text;
}

// The lines of a Matrix Market file after its banner.
std::string Market(const std::string& banner, const std::string& lines)
{
    return "%%MatrixMarket matrix " + banner + "\n% written by hand\n" + lines;
}

struct Outcome {
    std::string solution;
    std::uint32_t discrepancy = 0;
    std::string message;
};

// The run over the matrix and column sources, its solution kept in memory,
// the order from the column file or given.
Outcome RunOverSources(tarvex::NumberSource matrix, tarvex::NumberSource column, int order)
{
    Outcome outcome;
    tarvex::RunRequest request;
    request.inputs =
        tarvex::RunFiles{std::move(matrix), {{std::move(column), tarvex::SolutionSink("x.dat", outcome.solution)}}};
    request.order = order < 0 ? tarvex::RunOrder::FromColumnFile() : tarvex::RunOrder(order);
    try {
        outcome.discrepancy = std::bit_cast<std::uint32_t>(tarvex::Run(request).Discrepancy());
    } catch (const tarvex::DataFileError& error) {
        outcome.message = error.what();
    }
    return outcome;
}

// The run over the two files' bytes.
Outcome RunOver(const std::string& matrixName, const std::string& matrix, const std::string& columnName,
                const std::string& column, int order = -1)
{
    return RunOverSources(tarvex::NumberSource(matrixName, matrix), tarvex::NumberSource(columnName, column), order);
}

// The run over the named files.
Outcome RunOverFiles(const std::string& matrixName, const std::string& columnName, int order = -1)
{
    return RunOverSources(tarvex::NumberSource(matrixName), tarvex::NumberSource(columnName), order);
}

// A named pipe of that name in the current folder, and a writer that sends
// bytes through it as another program would, the first firstPiece bytes (a
// piece of a format's signature) a little before the rest.
std::thread Pipe(const std::string& name, const std::string& bytes, std::size_t firstPiece = 3)
{
    EXPECT_EQ(::mkfifo(name.c_str(), 0600), 0);
    return PipeWriter(name, bytes, std::chrono::milliseconds(0), std::min(firstPiece, bytes.size()));
}

// The 3 x 3 system of every case, and its symmetric and skew-symmetric
// relatives.
const Numbers kA = {4, -1, 0.5, 2, 5, -3, 0.25, 1, 6};
const Numbers kB = {1, -2, 3};
const Numbers kSymmetric = {4, -1, 0.5, -1, 5, 1, 0.5, 1, 6};
const Numbers kSkew = {0, -1, 0.5, 1, 0, -3, -0.5, 3, 0};

struct FormatCase {
    const char* name;
    std::string matrix; // in the other format
    Numbers a;          // the same matrix, row by row
    std::string column; // empty: kB as text
    int order = -1;     // given, or from the column file
};

std::vector<FormatCase> FormatCases()
{
    const Numbers at = {4, 2, 0.25, -1, 5, 1, 0.5, -3, 6}; // kA column by column
    std::vector<FormatCase> cases = {
        {"npy_float64_little_endian", Npy("<f8", "(3, 3)", Bytes(kA)), kA, ""},
        {"npy_float64_big_endian", Npy(">f8", "(3, 3)", Bytes(kA, true)), kA, ""},
        {"npy_float64_fortran_order", Npy("<f8", "(3, 3)", Bytes(at), true), kA, ""},
        {"npy_float32", Npy("<f4", "(3, 3)", Bytes(std::vector<float>(kA.begin(), kA.end()))), kA, ""},
        {"npy_float16",
         Npy("<f2", "(3, 3)",
             Bytes(std::vector<std::uint16_t>{0x4400, 0xBC00, 0x3800, 0x4000, 0x4500, 0xC200, 0x3400, 0x3C00, 0x4600})),
         kA, ""},
        {"npy_int32_big_endian",
         Npy(">i4", "(3, 3)", Bytes(std::vector<std::int32_t>{4, -1, 7, 2, 5, -3, 9, 1, 6}, true)),
         {4, -1, 7, 2, 5, -3, 9, 1, 6},
         ""},
        {"npy_int64",
         Npy("<i8", "(3, 3)", Bytes(std::vector<std::int64_t>{4, -1, 7, 2, 5, -3, 9, 1, 6})),
         {4, -1, 7, 2, 5, -3, 9, 1, 6},
         ""},
        {"npy_uint8",
         Npy("|u1", "(3, 3)", Bytes(std::vector<std::uint8_t>{4, 1, 7, 2, 5, 3, 9, 1, 255})),
         {4, 1, 7, 2, 5, 3, 9, 1, 255},
         ""},
        {"npy_bool",
         Npy("|b1", "(3, 3)", Bytes(std::vector<std::uint8_t>{1, 0, 0, 1, 1, 0, 0, 1, 1})),
         {1, 0, 0, 1, 1, 0, 0, 1, 1},
         ""},
        {"npy_column_too", Npy("<f8", "(3, 3)", Bytes(kA)), kA, Npy("<f8", "(3,)", Bytes(kB))},
        {"npy_column_of_shape_n_by_1", Npy("<f8", "(3, 3)", Bytes(kA)), kA, Npy("<f8", "(3, 1)", Bytes(kB))},
        {"npy_order_given", Npy("<f8", "(3, 3)", Bytes(kA)), kA, "", 3},
        // More numbers than the order takes: its first ones, as from text.
        {"npy_order_given_smaller", Npy("<f8", "(3, 3)", Bytes(kA)), kA, "", 2},
        {"market_order_given_smaller", Market("array real general", "3 3\n" + Text(at)), kA, "", 2},
        {"npy_order_0", Npy("<f8", "(0, 0)", ""), {}, Npy("<f8", "(0,)", "")},
        {"npy_order_1_scalar", Npy("<f8", "()", Bytes(Numbers{8})), {8}, ""},
        {"market_array_real_general", Market("array real general", "3 3\n" + Text(at)), kA, ""},
        {"market_array_integer",
         Market("array integer general", "3 3\n4\n2\n9\n-1\n5\n1\n7\n-3\n6\n"),
         {4, -1, 7, 2, 5, -3, 9, 1, 6},
         ""},
        {"market_array_symmetric", Market("array real symmetric", "3 3\n4\n-1\n0.5\n5\n1\n6\n"), kSymmetric, ""},
        {"market_array_skew_symmetric", Market("array real skew-symmetric", "3 3\n1\n-0.5\n3\n"), kSkew, ""},
        {"market_coordinate_general",
         Market("coordinate real general",
                "3 3 9\n1 1 4\n1 2 -1\n1 3 .5\n2 1 2\n2 2 5\n2 3 -3\n3 1 0.25\n3 2 1\n3 3 6\n"),
         kA, ""},
        {"market_coordinate_any_order_and_zeros_left_out",
         Market("coordinate real general", "3 3 4\n3 3 6\n1 1 4\n2 2 5\n1 3 2.5e-1\n"),
         {4, 0, 0.25, 0, 5, 0, 0, 0, 6},
         ""},
        {"market_coordinate_symmetric",
         Market("coordinate real symmetric", "3 3 6\n1 1 4\n2 1 -1\n3 1 0.5\n2 2 5\n3 2 1\n3 3 6\n"), kSymmetric, ""},
        {"market_coordinate_symmetric_upper_triangle",
         Market("coordinate real symmetric", "3 3 6\n1 1 4\n1 2 -1\n1 3 0.5\n2 2 5\n2 3 1\n3 3 6\n"), kSymmetric, ""},
        {"market_coordinate_skew_symmetric",
         Market("coordinate integer skew-symmetric", "3 3 3\n2 1 1\n3 1 -0.5\n3 2 3\n"), kSkew, ""},
        {"market_keywords_in_any_case_crlf", "%%matrixmarket MATRIX Array REAL General\r\n3 3\r\n" + Text(at), kA, ""},
        {"market_column", Market("array real general", "3 3\n" + Text(at)), kA,
         Market("array real general", "3 1\n1\n-2\n3\n")},
        {"market_column_as_coordinates", Market("array real general", "3 3\n" + Text(at)), kA,
         Market("coordinate real general", "3 1 2\n3 1 3\n1 1 1\n")},
    };
    cases.back().column = Market("coordinate real general", "3 1 3\n3 1 3\n1 1 1\n2 1 -2\n");
    return cases;
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, SolvesBitForBitAsTheSameSystemInText)
{
    const FormatCase& c = GetParam();
    const Numbers b(kB.begin(), kB.begin() + static_cast<std::ptrdiff_t>(std::sqrt(static_cast<double>(c.a.size()))));
    const std::string column = c.column.empty() ? Text(b) : c.column;
    const Outcome text = RunOver("m.dat", Text(c.a), "s.dat", Text(b), c.order);
    const Outcome other = RunOver("m.other", c.matrix, "s.other", column, c.order);
    ASSERT_EQ(text.message, "");
    ASSERT_EQ(other.message, "");
    EXPECT_EQ(other.solution, text.solution);
    EXPECT_EQ(other.discrepancy, text.discrepancy);
}

// Through named pipes, both inputs (so that they are read at once), the
// format is told by the first bytes as they come: the same run as from
// regular files.
TEST_P(FormatTest, ThroughNamedPipesAsFromFiles)
{
    const FormatCase& c = GetParam();
    const Numbers b(kB.begin(), kB.begin() + static_cast<std::ptrdiff_t>(std::sqrt(static_cast<double>(c.a.size()))));
    const std::string column = c.column.empty() ? Text(b) : c.column;
    const Outcome files = RunOver("m.other", c.matrix, "s.other", column, c.order);
    TempFolder folder;
    std::thread matrixWriter = Pipe("m.other", c.matrix);
    std::thread columnWriter = Pipe("s.other", column);
    const Outcome pipes = RunOverFiles("m.other", "s.other", c.order);
    matrixWriter.join();
    columnWriter.join();
    ASSERT_EQ(pipes.message, "");
    EXPECT_EQ(pipes.solution, files.solution);
    EXPECT_EQ(pipes.discrepancy, files.discrepancy);
}

INSTANTIATE_TEST_SUITE_P(Files, FormatTest, ::testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatTest, Float64KeepsEveryBitAndWidenedKindsConvertAsNumPy)
{
    const Numbers special = {-0.0, 4.9406564584124654e-324, std::numeric_limits<double>::infinity(),
                             std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
                             std::bit_cast<double>(std::uint64_t{0xFFF8000000000000})};
    const tarvex::DecodedNumbers f8 = tarvex::DecodeNpy(Npy(">f8", "(5,)", Bytes(special, true)));
    ASSERT_EQ(f8.problem, "");
    for (std::size_t i = 0; i < special.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(f8.numbers[i]), std::bit_cast<std::uint64_t>(special[i])) << i;

    // float16: a subnormal, the largest, -0, a NaN with its payload.
    const tarvex::DecodedNumbers f2 =
        tarvex::DecodeNpy(Npy("<f2", "(4,)", Bytes(std::vector<std::uint16_t>{0x0001, 0x7BFF, 0x8000, 0x7E01})));
    ASSERT_EQ(f2.problem, "");
    EXPECT_EQ(f2.numbers[0], std::ldexp(1.0, -24));
    EXPECT_EQ(f2.numbers[1], 65504.0);
    EXPECT_TRUE(std::signbit(f2.numbers[2]) && f2.numbers[2] == 0.0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(f2.numbers[3]), std::uint64_t{0x7FF8040000000000});

    // int64 and uint64 beyond 2^53 round to nearest, as a C cast does.
    const tarvex::DecodedNumbers i8 =
        tarvex::DecodeNpy(Npy("<i8", "(1,)", Bytes(std::vector<std::int64_t>{(std::int64_t{1} << 53) + 1})));
    ASSERT_EQ(i8.numbers.size(), 1u);
    EXPECT_EQ(i8.numbers[0], 9007199254740992.0);
    const tarvex::DecodedNumbers u8 =
        tarvex::DecodeNpy(Npy("<u8", "(1,)", Bytes(std::vector<std::uint64_t>{~std::uint64_t{0}})));
    ASSERT_EQ(u8.numbers.size(), 1u);
    EXPECT_EQ(u8.numbers[0], 18446744073709551616.0);
}

// A fuzzing regression: an empty array whose shape announces 10^15 rows
// of no columns has nothing to convert (each row was once visited).
TEST(FormatTest, AnEmptyArrayOfManyRowsHasNothingToConvert)
{
    const tarvex::DecodedNumbers empty = tarvex::DecodeNpy(Npy(">f2", "(1000000000000000, 0)", ""));
    EXPECT_EQ(empty.problem, "");
    EXPECT_TRUE(empty.numbers.empty());
}

struct RefusalCase {
    const char* name;
    std::string file;
    const char* says; // a part of the message after the file's name
    bool asColumn = false;
};

std::vector<RefusalCase> RefusalCases()
{
    return {
        {"npy_complex", Npy("<c16", "(1, 1)", std::string(16, '\0')),
         "is a NumPy .npy file of complex128 elements (dtype '<c16'), which are not taken: Tarvex solves real "
         "systems"},
        {"npy_float128", Npy("<f16", "(1, 1)", std::string(16, '\0')), "of float128 elements"},
        {"npy_strings", Npy("<U3", "(1, 1)", std::string(12, '\0')), "of str elements (dtype '<U3')"},
        {"npy_objects", Npy("|O", "(1, 1)", std::string(8, '\0')), "of object elements"},
        {"npy_datetimes", Npy("<M8[ns]", "(1, 1)", std::string(8, '\0')), "of datetime64 elements"},
        {"npy_records", Npy("<f8", "(1,)", std::string(8, '\0')).replace(10, 16, "{'descr': [('a', '<f8')],"),
         "describes records of several fields (a structured dtype)"},
        {"npy_three_dimensions", Npy("<f8", "(1, 1, 1)", std::string(8, '\0')),
         "of shape (1, 1, 1), 3 dimensions; Tarvex takes arrays of 1 or 2"},
        {"npy_short_data", Npy("<f8", "(3, 3)", Bytes(Numbers{1, 2, 3})),
         "is a NumPy .npy file cut short: its header announces shape (3, 3) of float64, 72 bytes of data, and 24 "
         "follow it"},
        {"npy_header_cut_short", std::string("\x93NUMPY\x01\x00\x76\x00{'descr'", 18), "cut short in its header"},
        {"npy_bad_header", Npy("<f8", "(3, 3)", "").replace(12, 1, "["), "whose header cannot be read"},
        {"npy_unknown_version", std::string("\x93NUMPY\x09\x00\x00\x00", 10), "of format version 9"},
        {"market_complex", Market("array complex general", "1 1\n1 0\n"),
         "is a Matrix Market file of complex entries, which are not taken"},
        {"market_pattern", Market("coordinate pattern general", "1 1 1\n1 1\n"), "of pattern entries"},
        {"market_hermitian", Market("coordinate real hermitian", "1 1 1\n1 1 1\n"), "of \"hermitian\" storage"},
        {"market_bad_banner", "%%MatrixMarket matrix\n1 1\n1\n",
         "whose first line is not \"%%MatrixMarket matrix FORMAT FIELD SYMMETRY\""},
        {"market_no_size_line", Market("array real general", "% only comments\n"), "without a size line"},
        {"market_short_data", Market("array real general", "3 3\n1 2 3 4\n"),
         "is a Matrix Market file cut short: its size line announces 9 entries and 4 numbers follow it"},
        {"market_short_coordinates", Market("coordinate real general", "3 3 2\n1 1 4\n"),
         "is a Matrix Market file cut short: its size line announces 6 numbers"},
        {"market_more_entries", Market("array real general", "1 1\n1\n2\n"),
         "holding more entries than the 1 its size line announces"},
        {"market_text_in_entries", Market("array real general", "2 2\n1\n2\nx\n4\n"),
         "whose entries hold text that is not a number (line 6): \"x\""},
        {"market_entry_outside", Market("coordinate real general", "2 2 1\n3 1 1\n"),
         "whose entry 1 is not at a row from 1 to 2 and a column from 1 to 2"},
        {"market_entry_twice", Market("coordinate real symmetric", "2 2 2\n2 1 1\n1 2 1\n"),
         "gives the element at row 1, column 2 twice (entry 2, its mirror included)"},
        {"market_skew_diagonal", Market("coordinate real skew-symmetric", "2 2 1\n1 1 3\n"),
         "on the diagonal (row 1, column 1) and not 0"},
        {"market_symmetric_not_square", Market("array real symmetric", "2 3\n1\n"), "only a square matrix"},
        {"market_too_large", Market("coordinate real general", "4000000000 4000000000 0\n"),
         "more elements than the memory available holds"},
        {"column_npy_complex", Npy("<c8", "(3,)", std::string(24, '\0')), "of complex64 elements", true},
    };
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesTheFileAndWhatIsWrong)
{
    const RefusalCase& c = GetParam();
    const Outcome outcome =
        c.asColumn ? RunOver("m.dat", Text(kA), "b.other", c.file) : RunOver("a.other", c.file, "s.dat", Text(kB));
    const std::string file =
        c.asColumn ? "The column file \"b.other\" in the folder " : "The matrix file \"a.other\" in the folder ";
    EXPECT_EQ(outcome.message.rfind(file, 0), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.solution, "");
}

// The file refused through a named pipe: the message a regular file of
// that name gets.
TEST_P(RefusalTest, ThroughANamedPipeAsFromAFile)
{
    const RefusalCase& c = GetParam();
    // The same memory for both runs, for the message that gives it.
    ASSERT_EQ(::setenv("TARVEX_AVAILABLE_MEMORY", "20000000000", 1), 0);
    TempFolder folder;
    const std::string name = c.asColumn ? "b.other" : "a.other";
    TempFolder::Write(c.asColumn ? "m.dat" : "s.dat", Text(c.asColumn ? kA : kB));
    TempFolder::Write(name, c.file);
    const auto run = [&] { return c.asColumn ? RunOverFiles("m.dat", name) : RunOverFiles(name, "s.dat"); };
    const Outcome file = run();
    ASSERT_NE(file.message, "");
    ASSERT_EQ(::unlink(name.c_str()), 0);
    std::thread writer = Pipe(name, c.file);
    const Outcome pipe = run();
    writer.join();
    ::unsetenv("TARVEX_AVAILABLE_MEMORY");
    EXPECT_EQ(pipe.message, file.message);
    EXPECT_EQ(pipe.solution, "");
}

INSTANTIATE_TEST_SUITE_P(Files, RefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatTest, CountsFollowTheRunsRulesAsForText)
{
    // Order 3 from a column of 3: a 2 x 2 .npy matrix holds 4 numbers, not 9.
    const Outcome fewer = RunOver("a.npy", Npy("<f8", "(2, 2)", Bytes(Numbers{1, 2, 3, 4})), "s.dat", Text(kB));
    EXPECT_NE(fewer.message.find("holds 4 numbers and the column file"), std::string::npos) << fewer.message;
    // With the order given, the position where the numbers end, and no line.
    const Outcome early = RunOver("a.npy", Npy("<f8", "(2, 2)", Bytes(Numbers{1, 2, 3, 4})), "s.dat", Text(kB), 3);
    EXPECT_NE(early.message.find("ends early at row 2, column 2: it holds 4 numbers and order 3 needs 9"),
              std::string::npos)
        << early.message;
}

// A file's size tells nothing of a sparse file's count: it is not "too
// short for the order" (once read as such, and refused after its last number).
TEST(FormatTest, ASparseFileSmallerThanItsTextIsNotShortForTheOrder)
{
    std::string entries;
    std::string column;
    Numbers a(40 * 40, 0.0);
    for (int i = 1; i <= 40; ++i) {
        entries += std::to_string(i) + " " + std::to_string(i) + " 2\n";
        column += std::to_string(i) + "\n";
        a[static_cast<std::size_t>(i - 1) * 41] = 2;
    }
    const std::string sparse = Market("coordinate real general", "40 40 40\n" + entries);
    ASSERT_LT(sparse.size(), 2u * 40 * 40);
    for (const int order : {-1, 40}) {
        const Outcome text = RunOver("m.dat", Text(a), "s.dat", column, order);
        const Outcome other = RunOver("m.mtx", sparse, "s.dat", column, order);
        ASSERT_EQ(other.message, "") << order;
        EXPECT_EQ(other.solution, text.solution);
    }
}

// A matrix of order n, row by row, of many different numbers and a large
// diagonal.
Numbers LargeMatrix(int n)
{
    Numbers a(static_cast<std::size_t>(n) * n);
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<double>((i * 7919) % 1000) / 8.0 - 60.0 + (i % (n + 1) == 0 ? 5000.0 : 0.0);
    return a;
}

// Files large enough to be read in pieces on several threads, entries
// crossing from one piece into the next: the same as text.
TEST(FormatTest, LargeFilesReadInPiecesGiveTheTextsSystem)
{
    const int n = 260;
    const Numbers a = LargeMatrix(n);
    Numbers symmetric = a;
    std::string array = Market("array real general", std::to_string(n) + " " + std::to_string(n) + "\n");
    std::string lower = Market("array real symmetric", std::to_string(n) + " " + std::to_string(n) + "\n");
    std::string coordinates = Market("coordinate real general",
                                     std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n * n) + "\n");
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r) {
            const double v = a[static_cast<std::size_t>(r) * n + c];
            array += Text({v});
            coordinates += std::to_string(r + 1) + " " + std::to_string(c + 1) + " " + Text({v});
            if (r >= c) {
                lower += Text({v});
                symmetric[static_cast<std::size_t>(c) * n + r] = v;
            }
        }
    }
    ASSERT_GT(array.size(), std::size_t{4} << 16);
    std::string column;
    for (int i = 0; i < n; ++i)
        column += std::to_string(i % 7) + "\n";
    const Outcome text = RunOver("m.dat", Text(a), "s.dat", column);
    EXPECT_EQ(RunOver("a.mtx", array, "s.dat", column).solution, text.solution);
    EXPECT_EQ(RunOver("c.mtx", coordinates, "s.dat", column).solution, text.solution);
    const Outcome symmetricText = RunOver("m.dat", Text(symmetric), "s.dat", column);
    const Outcome symmetricMarket = RunOver("l.mtx", lower, "s.dat", column);
    ASSERT_EQ(symmetricMarket.message, "");
    EXPECT_EQ(symmetricMarket.solution, symmetricText.solution);
    // A fault far into a large file is still told as the one-at-a-time
    // reading finds it.
    const Outcome twice = RunOver("c.mtx", coordinates + "1 1 5\n", "s.dat", column);
    EXPECT_NE(twice.message.find("holding more entries than the 67600"), std::string::npos) << twice.message;
    std::string wrong = coordinates;
    wrong.replace(wrong.rfind('\n', wrong.size() - 2) + 1, 3, "1 1");
    EXPECT_NE(RunOver("c.mtx", wrong, "s.dat", column).message.find("gives the element at row 1, column 1 twice"),
              std::string::npos);
}

TEST(FormatTest, TextThatOnlyLooksLikeABannerLaterIsText)
{
    // The formats are known by their first bytes alone.
    const Outcome outcome = RunOver("m.dat", " %%MatrixMarket", "s.dat", "1");
    EXPECT_NE(outcome.message.find("holds text that is not a number at row 1, column 1 (line 1)"), std::string::npos)
        << outcome.message;
}

// A stream is waited on for more bytes only while those that have come may
// begin a signature; a start that turns out otherwise is text, with the
// message a regular file gets.
TEST(FormatPipeTest, AStartThatIsNoSignatureIsText)
{
    // (A stream's text is judged by what has come: a word whose first part
    // came alone is quoted as that part. So does the banner after a space,
    // which is no signature, come in one piece.)
    const struct {
        const char* name;
        std::string bytes;
        std::size_t firstPiece = 3;
    } cases[] = {
        {"percent_sign_alone", "%"},
        {"part_of_the_banner", "%%Matrix 1"},
        {"banner_after_a_space", " %%MatrixMarket matrix array real general\n1 1\n1\n", 0},
        {"part_of_the_npy_magic", std::string("\x93NUM", 4)},
        {"text", "2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("s.dat", "1");
        TempFolder::Write("m", c.bytes);
        const Outcome file = RunOverFiles("m", "s.dat");
        ASSERT_EQ(::unlink("m"), 0);
        std::thread writer = Pipe("m", c.bytes, c.firstPiece);
        const Outcome pipe = RunOverFiles("m", "s.dat");
        writer.join();
        EXPECT_EQ(pipe.message, file.message);
        EXPECT_EQ(pipe.solution, file.solution);
    }
}

// Files many times a pipe's buffer come whole, however the writes split
// them; the library's own reading takes pipes too.
TEST(FormatPipeTest, LargeFilesComeWholeThroughAPipe)
{
    const int n = 300;
    const Numbers a = LargeMatrix(n);
    const std::string shape = "(" + std::to_string(n) + ", " + std::to_string(n) + ")";
    std::string coordinates;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            coordinates += std::to_string(r + 1) + " " + std::to_string(c + 1) + " " +
                           Text({a[static_cast<std::size_t>(r) * n + c]});
    const std::string market = Market("coordinate real general", std::to_string(n) + " " + std::to_string(n) + " " +
                                                                     std::to_string(n * n) + "\n" + coordinates);
    std::string column;
    for (int i = 0; i < n; ++i)
        column += std::to_string(i % 7) + "\n";
    const Outcome text = RunOver("m.dat", Text(a), "s.dat", column);
    for (const std::string& matrix : {Npy("<f8", shape, Bytes(a)), Npy(">f8", shape, Bytes(a, true)), market}) {
        TempFolder folder;
        std::thread writer = Pipe("m.fifo", matrix);
        TempFolder::Write("s.dat", column);
        const Outcome pipe = RunOverFiles("m.fifo", "s.dat");
        writer.join();
        ASSERT_EQ(pipe.message, "");
        EXPECT_EQ(pipe.solution, text.solution);
        EXPECT_EQ(pipe.discrepancy, text.discrepancy);
    }
    TempFolder folder;
    std::thread writer = Pipe("m.fifo", Npy("<f8", shape, Bytes(a)));
    const tarvex::Matrix read = tarvex::ReadMatrixFile("m.fifo", n);
    writer.join();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), read.m_data, [](double x, double y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    }));
}

TEST(FormatFileTest, ReadsFilesByContentWhateverTheirNames)
{
    TempFolder folder;
    TempFolder::Write("a.dat", Npy("<f8", "(3, 3)", Bytes(kA)));
    TempFolder::Write("b.txt", Market("array real general", "3 1\n1\n-2\n3\n"));
    TempFolder::Write("m.dat", Text(kA));
    TempFolder::Write("s.dat", Text(kB));
    const float text = tarvex::RunComputation("m.dat", "s.dat", "x.dat", 3);
    const float other = tarvex::RunComputation("a.dat", "b.txt", "y.dat", 3);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(other), std::bit_cast<std::uint32_t>(text));
    EXPECT_EQ(TempFolder::Read("y.dat"), TempFolder::Read("x.dat"));
    EXPECT_EQ(tarvex::ReadMatrixFile("a.dat", 3).m_data[5], -3.0);
}

TEST(FormatFileTest, ASolutionNamedNpyIsANpyFile)
{
    TempFolder folder;
    TempFolder::Write("m.dat", Text(kA));
    TempFolder::Write("s.dat", Text(kB));
    tarvex::RunComputation("m.dat", "s.dat", "x.dat", 3);
    tarvex::RunComputation("m.dat", "s.dat", "x.npy", 3);
    const std::string npy = TempFolder::Read("x.npy");
    const std::string header = tarvex::NpyHeader(3);
    ASSERT_EQ(npy.size(), header.size() + 24);
    EXPECT_EQ(npy.substr(0, header.size()), header);
    EXPECT_EQ(header.size() % 64, 0u);
    EXPECT_EQ(header.back(), '\n');
    // Read back, it is the text file's solution, and what a run reads.
    const tarvex::DecodedNumbers x = tarvex::DecodeNpy(npy);
    ASSERT_EQ(x.problem, "");
    const tarvex::Vector column = tarvex::ReadColumnFile("x.npy", 3);
    EXPECT_EQ(Text(Numbers(column.m_data, column.m_data + 3)), Text(Numbers(x.numbers.begin(), x.numbers.end())));
    std::string written;
    tarvex::Vector solution(3);
    std::copy(x.numbers.begin(), x.numbers.end(), solution.m_data);
    tarvex::WriteSolution(tarvex::SolutionSink("x.dat", written), solution, nullptr, 0, 1);
    EXPECT_EQ(written, TempFolder::Read("x.dat"));
}

TEST(InfNanTest, TheCFormIsWhatStrtodReadsAndTheDefaultStaysTheOriginal)
{
    tarvex::Vector x(5);
    x.m_data[0] = std::numeric_limits<double>::infinity();
    x.m_data[1] = -std::numeric_limits<double>::infinity();
    x.m_data[2] = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}); // 0/0
    x.m_data[3] = std::bit_cast<double>(std::uint64_t{0x7FF8000000000001});
    x.m_data[4] = 0.5;
    std::string c;
    tarvex::WriteSolution(tarvex::SolutionSink("x.dat", c), x, nullptr, 0, 1, tarvex::InfNanForm::C);
    EXPECT_EQ(c, "inf\r\n-inf\r\nnan\r\nnan\r\n0.5\r\n");
    std::string original;
    tarvex::WriteSolution(tarvex::SolutionSink("x.dat", original), x, nullptr, 0, 1);
    EXPECT_EQ(original, "1.#INF\r\n-1.#INF\r\n-1.#IND\r\n1.#QNAN\r\n0.5\r\n");
}

} // namespace
