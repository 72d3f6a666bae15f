// Matrix Market files large enough to be read in pieces on several threads,
// each piece's numbers put in their places by the thread that read them:
// from memory and from a regular file, on one thread and on several, the
// same matrix bit for bit as one read one number at a time would give; a
// fault far into the file makes the pieces' reading give way to the reading
// that tells it.
#include "run/matrix_market_format.h"

#include "core/thread_pool.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Numbers = std::vector<double>;

constexpr std::uint64_t kMaxNumbers = std::uint64_t{1} << 26;

// The shortest text that reads back as value.
std::string Text(double value)
{
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Values of every sign and length, some whole, some 0.
double Value(std::uint64_t i)
{
    const std::uint64_t mixed = (i + 1) * 0x9E3779B97F4A7C15ull;
    switch (mixed >> 61) {
    case 0: return 0.0;
    case 1: return static_cast<double>(static_cast<std::int64_t>(mixed >> 40) % 1000);
    default: return static_cast<double>(static_cast<std::int64_t>(mixed >> 11) - (std::int64_t{1} << 52)) / 0x1p40;
    }
}

enum class Kind { General, Symmetric, Skew };

// A rows x columns matrix of the kind, row by row.
Numbers MatrixOf(Kind kind, std::uint64_t rows, std::uint64_t columns)
{
    Numbers a(rows * columns);
    for (std::uint64_t r = 0; r < rows; ++r) {
        for (std::uint64_t c = 0; c < columns; ++c) {
            const std::uint64_t low = std::max(r, c) * columns + std::min(r, c);
            if (kind == Kind::General)
                a[r * columns + c] = Value(r * columns + c);
            else if (kind == Kind::Symmetric)
                a[r * columns + c] = Value(low);
            else
                a[r * columns + c] = r == c ? 0.0 : r > c ? Value(low) : -Value(low);
        }
    }
    return a;
}

const char* Banner(Kind kind)
{
    return kind == Kind::General ? "general" : kind == Kind::Symmetric ? "symmetric" : "skew-symmetric";
}

// The array file of a: its columns one after the other (the part of each
// on and below the diagonal, or below it), one number a line.
std::string ArrayFile(Kind kind, const Numbers& a, std::uint64_t rows, std::uint64_t columns)
{
    std::string file = std::string("%%MatrixMarket matrix array real ") + Banner(kind) + "\n% comment\n" +
                       std::to_string(rows) + " " + std::to_string(columns) + "\n";
    for (std::uint64_t c = 0; c < columns; ++c) {
        const std::uint64_t top = kind == Kind::General ? 0 : kind == Kind::Symmetric ? c : c + 1;
        for (std::uint64_t r = top; r < rows; ++r)
            file += Text(a[r * columns + c]) + "\n";
    }
    return file;
}

// The coordinate file of the elements of a at `places` (row, column from
// 0), in that order, the numbers of an entry apart by the separator given.
std::string CoordinateFile(Kind kind, const Numbers& a, std::uint64_t rows, std::uint64_t columns,
                           const std::vector<std::pair<std::uint64_t, std::uint64_t>>& places,
                           const std::string& separator = " ")
{
    std::string file = std::string("%%MatrixMarket matrix coordinate real ") + Banner(kind) + "\n" +
                       std::to_string(rows) + " " + std::to_string(columns) + " " + std::to_string(places.size()) +
                       "\n";
    for (const auto& [r, c] : places)
        file += std::to_string(r + 1) + separator + std::to_string(c + 1) + separator + Text(a[r * columns + c]) + "\n";
    return file;
}

// Every place of a rows x columns matrix (of a triangle: its lower part,
// or for skew-symmetric storage below the diagonal), row by row.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Places(Kind kind, std::uint64_t rows, std::uint64_t columns)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t c = 0; c < columns; ++c)
            if (kind == Kind::General || c < r || (kind == Kind::Symmetric && c == r))
                places.emplace_back(r, c);
    return places;
}

// The places in a scrambled order; with mirrored, every third given as its
// mirror (of a triangle's places).
std::vector<std::pair<std::uint64_t, std::uint64_t>>
Scrambled(std::vector<std::pair<std::uint64_t, std::uint64_t>> places, bool mirrored = false)
{
    for (std::size_t i = places.size(); i > 1; --i)
        std::swap(places[i - 1], places[(i * 7919 + 13) % i]);
    for (std::size_t i = 0; mirrored && i < places.size(); i += 3)
        std::swap(places[i].first, places[i].second);
    return places;
}

std::string Bits(const double* values, std::size_t count)
{
    std::string bits;
    for (std::size_t i = 0; i < count; ++i)
        bits += std::to_string(std::bit_cast<std::uint64_t>(values[i])) + (i + 1 < count ? " " : "");
    return bits;
}

// The file's decoding from a regular file holding it, or null.
std::optional<tarvex::DecodedNumbers> DecodeFromFile(const std::string& bytes)
{
    TempFolder folder;
    TempFolder::Write("m.mtx", bytes);
    const int file = ::open("m.mtx", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(file, 0);
    std::optional<tarvex::DecodedNumbers> decoded =
        tarvex::DecodeRegularMatrixMarketFile(file, bytes.size(), kMaxNumbers);
    ::close(file);
    return decoded;
}

struct PiecesCase {
    const char* name;
    std::string file;
    Numbers a; // the matrix row by row
};

std::vector<PiecesCase> PiecesCases()
{
    std::vector<PiecesCase> cases;
    const auto add = [&](const char* name, std::string file, Numbers a) {
        cases.push_back(PiecesCase{name, std::move(file), std::move(a)});
    };
    for (const auto& [name, rows, columns] : {std::tuple<const char*, std::uint64_t, std::uint64_t>{"square", 300, 300},
                                              {"wide", 40, 2000},
                                              {"tall", 2000, 40},
                                              {"one_column", 60000, 1},
                                              {"one_row", 1, 60000}}) {
        const Numbers a = MatrixOf(Kind::General, rows, columns);
        add(name, ArrayFile(Kind::General, a, rows, columns), a);
    }
    const Numbers symmetric = MatrixOf(Kind::Symmetric, 400, 400);
    add("array_symmetric", ArrayFile(Kind::Symmetric, symmetric, 400, 400), symmetric);
    const Numbers skew = MatrixOf(Kind::Skew, 400, 400);
    add("array_skew_symmetric", ArrayFile(Kind::Skew, skew, 400, 400), skew);

    const Numbers general = MatrixOf(Kind::General, 250, 250);
    add("coordinate_row_by_row", CoordinateFile(Kind::General, general, 250, 250, Places(Kind::General, 250, 250)),
        general);
    add("coordinate_scrambled",
        CoordinateFile(Kind::General, general, 250, 250, Scrambled(Places(Kind::General, 250, 250))), general);
    add("coordinate_apart_by_line_feeds",
        CoordinateFile(Kind::General, general, 250, 250, Places(Kind::General, 250, 250), "\n"), general);
    const Numbers rectangle = MatrixOf(Kind::General, 90, 700);
    add("coordinate_wide", CoordinateFile(Kind::General, rectangle, 90, 700, Places(Kind::General, 90, 700)),
        rectangle);
    const Numbers triangle = MatrixOf(Kind::Symmetric, 300, 300);
    add("coordinate_symmetric_mirrors_mixed",
        CoordinateFile(Kind::Symmetric, triangle, 300, 300, Scrambled(Places(Kind::Symmetric, 300, 300), true)),
        triangle);
    const Numbers skewTriangle = MatrixOf(Kind::Skew, 300, 300);
    add("coordinate_skew_symmetric",
        CoordinateFile(Kind::Skew, skewTriangle, 300, 300, Scrambled(Places(Kind::Skew, 300, 300), true)),
        skewTriangle);
    // Most places not given: they are 0, whatever the memory held before.
    Numbers sparse(600 * 600, 0.0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> some;
    for (std::uint64_t i = 0; i < 30000; ++i) {
        const std::uint64_t at = (i * 104729) % sparse.size();
        some.emplace_back(at / 600, at % 600);
        sparse[at] = Value(i) == 0.0 ? 1.0 : Value(i);
    }
    std::string file = "%%MatrixMarket matrix coordinate real general\n600 600 30000\n";
    for (const auto& [r, c] : some)
        file += std::to_string(r + 1) + " " + std::to_string(c + 1) + " " + Text(sparse[r * 600 + c]) + "\n";
    add("coordinate_sparse", file, sparse);
    return cases;
}

// (gtest names a failing case by this.)
void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

class PiecesTest : public ::testing::TestWithParam<PiecesCase> {
protected:
    void TearDown() override { tarvex::SetMaxThreads(0); }
};

TEST_P(PiecesTest, GiveTheMatrixOnAnyNumberOfThreads)
{
    const PiecesCase& c = GetParam();
    ASSERT_GT(c.file.size(), std::size_t{256} << 10) << "too small for pieces";
    const std::string expected = Bits(c.a.data(), c.a.size());
    for (const int threads : {1, 3, 0}) {
        tarvex::SetMaxThreads(threads);
        // Memory a matrix of the same size left behind, not cleared.
        {
            const tarvex::DecodedNumbers before = tarvex::DecodeMatrixMarket(c.file, kMaxNumbers);
        }
        const tarvex::DecodedNumbers inMemory = tarvex::DecodeMatrixMarket(c.file, kMaxNumbers);
        ASSERT_EQ(inMemory.problem, "") << threads;
        EXPECT_EQ(Bits(inMemory.numbers.data(), inMemory.numbers.size()), expected) << threads;
        const std::optional<tarvex::DecodedNumbers> fromFile = DecodeFromFile(c.file);
        ASSERT_TRUE(fromFile.has_value()) << threads;
        EXPECT_EQ(Bits(fromFile->numbers.data(), fromFile->numbers.size()), expected) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PiecesTest, ::testing::ValuesIn(PiecesCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    std::string file;
    const char* says; // a part of the refusal; empty: read one number at a time, as a is
    Numbers a;
};

std::vector<FaultCase> FaultCases()
{
    const Numbers general = MatrixOf(Kind::General, 250, 250);
    const std::string full = CoordinateFile(Kind::General, general, 250, 250, Places(Kind::General, 250, 250));
    // The entry k lines from the end made another.
    const auto replaced = [](std::string file, int k, const std::string& entry) {
        std::size_t at = file.size() - 1;
        for (int i = 0; i <= k; ++i)
            at = file.rfind('\n', at - 1);
        return file.replace(at + 1, file.find('\n', at + 1) - at - 1, entry);
    };
    const Numbers triangle = MatrixOf(Kind::Symmetric, 300, 300);
    const std::string symmetric =
        CoordinateFile(Kind::Symmetric, triangle, 300, 300, Places(Kind::Symmetric, 300, 300));
    const Numbers skew = MatrixOf(Kind::Skew, 300, 300);
    const std::string skewFile = CoordinateFile(Kind::Skew, skew, 300, 300, Places(Kind::Skew, 300, 300));
    const Numbers array = MatrixOf(Kind::General, 300, 300);
    std::string joined = ArrayFile(Kind::General, array, 300, 300);
    // Two numbers in one word ("5-3"): not read in pieces, read one at a
    // time as two.
    Numbers joinedA = array;
    joinedA[100 * 300 + 200] = 5;
    joinedA[101 * 300 + 200] = -3;
    {
        std::size_t at = joined.find('\n', joined.find('\n', joined.find('\n') + 1) + 1);
        for (int i = 0; i < 200 * 300 + 100; ++i)
            at = joined.find('\n', at + 1);
        const std::size_t second = joined.find('\n', joined.find('\n', at + 1) + 1);
        joined.replace(at + 1, second - at - 1, "5-3");
    }
    return {
        {"twice_far_apart",
         replaced(full, 10, "1 1 7"),
         "gives the element at row 1, column 1 twice (entry 62490)",
         {}},
        {"twice_by_its_mirror",
         replaced(symmetric, 3, "1 300 2"),
         "gives the element at row 1, column 300 twice (entry 45147, its mirror included)",
         {}},
        {"outside_far_in", replaced(full, 20, "251 3 1"), "whose entry 62480 is not at a row from 1 to 250", {}},
        {"not_whole_index", replaced(full, 20, "2.5 3 1"), "whose entry 62480 is not at a row from 1 to 250", {}},
        {"skew_diagonal", replaced(skewFile, 5, "7 7 1"), "on the diagonal (row 7, column 7) and not 0", {}},
        {"one_entry_short",
         full.substr(0, full.rfind('\n', full.size() - 2) + 1),
         "cut short: its size line announces 187500 numbers (three for each entry) and 187497 numbers follow it",
         {}},
        {"one_entry_more", full + "1 1 1\n", "holding more entries than the 62500 its size line announces", {}},
        {"text_far_in", replaced(full, 30, "4 4 x"), "whose entries hold text that is not a number (line 62472)", {}},
        {"two_numbers_in_one_word", joined, "", joinedA},
    };
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, IsToldAsReadingOneNumberAtATimeFindsIt)
{
    const FaultCase& c = GetParam();
    const tarvex::DecodedNumbers decoded = tarvex::DecodeMatrixMarket(c.file, kMaxNumbers);
    if (*c.says != '\0') {
        EXPECT_NE(decoded.problem.find(c.says), std::string::npos) << decoded.problem;
        EXPECT_TRUE(decoded.numbers.empty());
    } else {
        ASSERT_EQ(decoded.problem, "");
        EXPECT_EQ(Bits(decoded.numbers.data(), decoded.numbers.size()), Bits(c.a.data(), 300 * 300));
    }
    // From a file the pieces' reading gives way too (the file is then read
    // whole to tell or read what it holds).
    EXPECT_FALSE(DecodeFromFile(c.file).has_value());
}

INSTANTIATE_TEST_SUITE_P(Files, FaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
