// NumberReader::ReadMany, which reads pieces of the file side by side on
// several threads, against the same number of plain Read calls: the values
// bit for bit, the count, the state, the failure with its line and text, and
// the reads that follow. Blocks and pieces are made tiny so that numbers,
// line ends and failures fall on their boundaries at every offset.
#include "run/number_reader.h"
#include "run/read_failure_text.h"

#include "temp_folder.h"

#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using tarvex::NumberReader;

namespace {

constexpr double U = 42.0; // every target starts with this

struct Outcome {
    std::vector<std::uint64_t> bits; // targets of the successful reads
    std::uint64_t good = 0;
    NumberReader::State state = NumberReader::State::Good;
    NumberReader::Failure failure = NumberReader::Failure::None;
    std::uint64_t line = 0;
    std::string text;
    std::string described; // the failing text as a message describes it
    std::uint64_t numbersRead = 0;
    std::vector<std::uint64_t> after; // targets of the reads that follow

    bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o)
{
    std::ostringstream s;
    s << "good " << o.good << ", state " << static_cast<int>(o.state) << ", failure " << static_cast<int>(o.failure)
      << " at line " << o.line << " \"" << o.text << "\" (" << o.described << "), read " << o.numbersRead << ", values";
    for (std::size_t i = 0; i < o.bits.size() && i < 12; ++i)
        s << ' ' << std::bit_cast<double>(o.bits[i]);
    return s.str();
}

void Finish(NumberReader& reader, Outcome& o)
{
    o.state = reader.GetState();
    o.failure = reader.GetFailure();
    o.line = reader.FailureLine();
    o.text = reader.FailureText();
    o.numbersRead = reader.NumbersRead();
    for (int i = 0; i < 3; ++i) {
        double t = U;
        reader.Read(t);
        o.after.push_back(std::bit_cast<std::uint64_t>(t));
    }
    // The failure of the reads above, or of those that follow.
    const NumberReader::Failure failure = reader.GetFailure();
    if (failure == NumberReader::Failure::NotANumber || failure == NumberReader::Failure::TooLong)
        o.described = tarvex::DescribeFailedText(reader.FailureSite());
}

Outcome ByRead(std::uint64_t count)
{
    NumberReader reader("in.dat");
    Outcome o;
    for (std::uint64_t i = 0; i < count; ++i) {
        double t = U;
        if (!reader.Read(t))
            break;
        o.bits.push_back(std::bit_cast<std::uint64_t>(t));
        ++o.good;
    }
    Finish(reader, o);
    return o;
}

// Through the file in.dat, or through its content in memory.
Outcome ByReadMany(std::uint64_t count, const NumberReader::BulkOptions& options, const std::string* inMemory = nullptr)
{
    std::unique_ptr<NumberReader> held = inMemory ? std::make_unique<NumberReader>(inMemory->data(), inMemory->size())
                                                  : std::make_unique<NumberReader>("in.dat");
    NumberReader& reader = *held;
    std::vector<double> targets(count, U);
    Outcome o;
    o.good = reader.ReadMany(targets.data(), count, options);
    for (std::uint64_t i = 0; i < o.good; ++i)
        o.bits.push_back(std::bit_cast<std::uint64_t>(targets[i]));
    Finish(reader, o);
    return o;
}

class ThreadCount {
public:
    explicit ThreadCount(int n) : m_saved(tarvex::MaxThreads()) { tarvex::SetMaxThreads(n); }
    ~ThreadCount() { tarvex::SetMaxThreads(m_saved); }

private:
    int m_saved;
};

// Checks ReadMany against Read on `content` for several counts, block and
// piece sizes and thread counts, from the file and (unless fileOnly) from
// memory; quick: only reading to the end, fewer sizes.
void ExpectSameAsRead(const std::string& content, const std::string& name, bool quick = false, bool fileOnly = false)
{
    SCOPED_TRACE(name);
    TempFolder folder;
    TempFolder::Write("in.dat", content);
    std::uint64_t numbers = 0;
    {
        NumberReader reader("in.dat");
        double t = 0;
        while (reader.Read(t))
            ++numbers;
    }
    const std::vector<NumberReader::BulkOptions> options =
        quick ? std::vector<NumberReader::BulkOptions>{{64, 1}, {97, 8}}
              : std::vector<NumberReader::BulkOptions>{{64, 1}, {97, 8}, {256, 16}, {1024, 5}, {}};
    const std::vector<std::uint64_t> counts =
        quick ? std::vector<std::uint64_t>{numbers + 2, numbers} : std::vector<std::uint64_t>{numbers + 2, numbers, numbers ? numbers - 1 : 0, numbers / 2 + 1, 1};
    for (const std::uint64_t count : counts) {
        const Outcome expected = ByRead(count);
        for (const NumberReader::BulkOptions& option : options)
            for (const int threads : {1, 2, 5}) {
                ThreadCount use(threads);
                for (const std::string* inMemory : {static_cast<const std::string*>(nullptr), &content}) {
                    if (inMemory && fileOnly)
                        continue;
                    const Outcome got = ByReadMany(count, option, inMemory);
                    ASSERT_TRUE(got == expected)
                        << (inMemory ? "in memory" : "from the file") << ", count " << count << ", block "
                        << option.blockSize << ", piece " << option.minPiece << ", " << threads
                        << " threads\n  got      " << Describe(got) << "\n  expected " << Describe(expected);
                }
            }
    }
}

// Numbers of every length and form, with every kind of whitespace.
std::string RandomNumbers(std::mt19937_64& random, std::size_t bytes)
{
    static const char* const separators[] = {" ", "  ", "\n", "\r\n", "\t", " \n\n ", "\v\f"};
    std::string s;
    while (s.size() < bytes) {
        std::string number;
        if (random() % 3 == 0)
            number += '-';
        else if (random() % 5 == 0)
            number += '+';
        const int digits = 1 + static_cast<int>(random() % 20);
        const int point = random() % 2 ? static_cast<int>(random() % static_cast<unsigned>(digits)) : -1;
        for (int i = 0; i < digits; ++i) {
            if (i == point)
                number += '.';
            number += static_cast<char>('0' + random() % 10);
        }
        if (random() % 4 == 0) {
            number += random() % 2 ? 'e' : 'E';
            if (random() % 2)
                number += '-';
            number += std::to_string(random() % 400);
        }
        s += number;
        s += separators[random() % 7];
    }
    return s;
}

} // namespace

TEST(BulkReader, ReadsLikeReadOnWellFormedFiles)
{
    std::mt19937_64 random(11);
    for (int round = 0; round < 6; ++round) {
        std::string content = RandomNumbers(random, 1500);
        if (round % 2)
            content.pop_back(); // the last number ends at the end of the file
        ExpectSameAsRead(content, "round " + std::to_string(round));
    }
}

TEST(BulkReader, StopsAtTheSameFailureWhereverItFalls)
{
    // Each breakage at many offsets, so that it falls at the start, middle
    // and end of blocks and pieces.
    // (A number before the failing text: its message quotes the whole word.)
    const std::string breakages[] = {"x", ",5", "-", ".", "e5", "1e+", "\x01", "\xC3\xA9",
                                     "123456789012345678901234567890", "inf", "4,5", "7x", "2e5q"};
    std::mt19937_64 random(5);
    const std::string base = RandomNumbers(random, 900);
    for (const std::string& breakage : breakages)
        for (std::size_t at = 0; at < base.size(); at += 29) {
            // Put it at the next token start.
            std::size_t p = at;
            while (p < base.size() && base[p] != ' ' && base[p] != '\n')
                ++p;
            if (p >= base.size())
                break;
            ExpectSameAsRead(base.substr(0, p + 1) + breakage + " " + base.substr(p + 1),
                             "\"" + breakage + "\" at " + std::to_string(p + 1), true);
        }
}

TEST(BulkReader, TokensOfOtherShapesAreReadByRead)
{
    // clang-format off
    const std::pair<const char*, std::string> cases[] = {
        {"signs between",     "1-2-3 4 5-6 7"},
        {"points between",    "1.2.3 4 .5.6"},
        {"dangling exponent", "1e 2 3e+ 4"},
        {"letter as 28th",    "123456789012345678901234567e5 1 2"},
        {"27 digits at end",  "1 2 123456789012345678901234567"},
        {"content end byte",  "1 2 3\x1A 4 5"},
        {"end byte in number", "1 2 34\x1A" "5"},
        {"byte order mark",   "\xEF\xBB\xBF" "1 2 3"},
        {"empty",             ""},
        {"only whitespace",   " \r\n\t \n"},
        {"final line end",    "1\n2\n3\n"},
    };
    // clang-format on
    for (const auto& [name, text] : cases) {
        // Alone and amid many regular numbers, on either side.
        std::mt19937_64 random(3);
        const std::string filler = RandomNumbers(random, 400);
        ExpectSameAsRead(text, name);
        ExpectSameAsRead(filler + text, std::string(name) + " after numbers");
        if (std::string(name) != "byte order mark")
            ExpectSameAsRead(text + " " + filler, std::string(name) + " before numbers");
    }
}

TEST(BulkReader, TextsCloseToTheShapeOfANumber)
{
    // Each alone, at the end of the content, and between numbers.
    const char* const texts[] = {"+-5", "-+5", "--5", "++5", "+.5", "-.5", ".5", "5.", "5.e3", ".e5", "-.e5", "1e999",
                                 "-1e999", "1e-400", "1e-310", "-1e-310", "0x1p3", "1E+5", "1e+-5", "infinity",
                                 "nan(1)", "1.5e", "1.5e-", "2.2250738585072011e-308",
                                 "123456789012345678901234567", "1234567890123456789012345678",
                                 "12345678901234567890123456e", "-12345678901234567890123456",
                                 // the sign of zeros and of values that read as zero
                                 "-0", "-0.", "-.0", "+0", "-1e-320", "-4.9e-324", "-0e999"};
    for (const char* text : texts) {
        ExpectSameAsRead(text, text, true);
        ExpectSameAsRead(std::string("1 2 ") + text, std::string(text) + " at the end", true);
        ExpectSameAsRead(std::string("1 2 ") + text + " 3 4", std::string(text) + " between", true);
    }
}

TEST(BulkReader, TextLongerThanABlock)
{
    std::string signs; // valid numbers with no whitespace between them
    for (int i = 0; i < 300; ++i)
    {
        if (i)
            signs += '-';
        signs += std::to_string(i);
    }
    ExpectSameAsRead(signs + " 1 2", "numbers joined by signs");
    ExpectSameAsRead("1 2 " + std::string(500, '7') + " 3", "500 digits");
    ExpectSameAsRead(std::string(300, ' ') + "1" + std::string(300, '\n') + "2", "long whitespace");
}

TEST(BulkReader, ReadsLargeFilesOnAllThreads)
{
    // Buffers filled by several threads at once and read in many pieces: the
    // path the run takes. The second file ends its content with 0x1A in the
    // middle of a buffer.
    std::mt19937_64 random(21);
    const std::string numbers = RandomNumbers(random, 20'000'000);
    for (const bool endByte : {false, true}) {
        SCOPED_TRACE(endByte ? "content end byte" : "whole file");
        const std::string content =
            endByte ? numbers.substr(0, 13'000'000) + "\x1A" + numbers.substr(13'000'000) : numbers + "oops";
        TempFolder folder;
        TempFolder::Write("in.dat", content);
        NumberReader plain("in.dat");
        std::vector<double> expected;
        for (double t = 0; plain.Read(t);)
            expected.push_back(t);
        for (const NumberReader::BulkOptions& options : {NumberReader::BulkOptions{}, NumberReader::BulkOptions{8 << 20}}) {
            NumberReader bulk("in.dat");
            std::vector<double> got(expected.size() + 1, U);
            EXPECT_EQ(bulk.ReadMany(got.data(), got.size(), options), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(expected[i])) << i;
            EXPECT_EQ(bulk.GetFailure(), plain.GetFailure());
            EXPECT_EQ(bulk.FailureLine(), plain.FailureLine());
            EXPECT_EQ(bulk.FailureText(), plain.FailureText());
        }
    }
}

TEST(BulkReader, NumbersGrowLongerFurtherOn)
{
    // A file's pieces are planned from the length of the numbers at hand at
    // the start: here those further on take ten times the room, so the plan
    // falls short and reading goes on in further rounds. (The file only:
    // the plan is a file's, and memory read in blocks this small is slow.)
    std::string content;
    for (int i = 0; i < 40000; ++i)
        content += i % 10 == 9 ? "7\n" : "7 ";
    for (int i = 0; i < 8000; ++i)
        content += "-1234567.8901234e-5 \r\n  ";
    ExpectSameAsRead(content, "short numbers, then long ones", true, true);
    ExpectSameAsRead(content + "x", "then a failure", true, true);
}
