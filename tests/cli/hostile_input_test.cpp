// tarvex-solve on inputs of hostile size and kind: gigabytes without a line
// end (streamed through a named pipe, so no disk is needed), megabytes on one
// line, numbers of thousands of digits, binary data, endless devices, a
// folder, a file whose read fails. Each ends with its result or its clear
// error, and in bounded memory: the peak resident size stays within a few
// megabytes of that of a small run, so no file or line is ever held whole.
#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Names = std::vector<std::string>;

constexpr unsigned long long kGigabytes = 2ull << 30;
// Peak resident size above that of a small run that counts as bounded.
constexpr long kBoundKb = 16 * 1024;

const std::string kPrevious = "previous";

struct HostileCase {
    const char* name;
    std::vector<std::string> arguments;
    std::function<pid_t()> prepare; // makes the inputs; returns a feeding child or 0
    int status;
    std::string err; // whole, or its start when it ends in "..."
    std::string solution;
};

std::string DigitString(std::size_t count) { return std::string(count, '1'); }

std::string RandomBytes(std::size_t count)
{
    std::mt19937 random(17);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

const std::string kTooLong = "tarvex-solve: The matrix file \"m.dat\"{here} holds a number longer than 27 characters at row 1, "
                             "column 1 (line 1): ";

std::vector<HostileCase> Cases()
{
    return {
        {"GigabytesWithoutLineEnd", {"-n", "2"},
         [] {
             ::mkfifo("m.dat", 0600);
             return FeedPipe("m.dat", "", kGigabytes, ' ', "2 0 0 2");
         },
         0, "", "1\r\n2\r\n"},
        {"ColumnOfGigabytes", {"-n", "2"},
         [] {
             TempFolder::Write("m.dat", "2 0 0 2");
             ::unlink("s.dat");
             ::mkfifo("s.dat", 0600);
             return FeedPipe("s.dat", "\t", kGigabytes / 4, '\t', "2\t4");
         },
         0, "", "1\r\n2\r\n"},
        {"LineOfMegabytesAfterTheNumbers", {"-n", "2"},
         [] {
             ::mkfifo("m.dat", 0600);
             return FeedPipe("m.dat", "2 0 0 2 ", 256ull << 20, '7', "");
         },
         0, "", "1\r\n2\r\n"},
        {"ThousandsOfDigits", {"-n", "2"},
         [] {
             TempFolder::Write("m.dat", DigitString(5000));
             return 0;
         },
         1, kTooLong + "\"11111111111111111111...\".\n", kPrevious},
        {"ThousandsOfFractionDigits", {"-n", "2"},
         [] {
             TempFolder::Write("m.dat", "0." + std::string(5000, '0') + "1 0 0 1");
             return 0;
         },
         1, kTooLong + "\"0.000000000000000000...\".\n", kPrevious},
        {"BinaryData", {"-n", "2"},
         [] {
             TempFolder::Write("m.dat", RandomBytes(1 << 20));
             return 0;
         },
         1, "tarvex-solve: The matrix file \"m.dat\" ...", kPrevious},
        {"EndlessZeroBytes", {"-n", "2", "-m", "/dev/zero"}, [] { return 0; }, 1,
         "tarvex-solve: The matrix file \"/dev/zero\" holds text that is not a number at row 1, column 1 (line 1): \"" +
             [] {
                 std::string q;
                 for (int i = 0; i < 8; ++i)
                     q += "\\x00";
                 return q;
             }() +
             "...\"; the file holds binary data, not text.\n",
         kPrevious},
        {"EmptyDevice", {"-n", "2", "-c", "/dev/null"},
         [] {
             TempFolder::Write("m.dat", "2 0 0 2");
             return 0;
         },
         1,
         "tarvex-solve: The column file \"/dev/null\" ends early at element 1 (line 1): it holds 0 numbers and order 2 "
         "needs 2.\n",
         kPrevious},
        {"Folder", {"-n", "2", "-m", "folder"},
         [] {
             ::mkdir("folder", 0700);
             return 0;
         },
         1, "tarvex-solve: Cannot open the matrix file \"folder\"{here}: Is a directory.\n", kPrevious},
        {"ReadFails", {"-n", "2", "-m", "/proc/self/mem"}, [] { return 0; }, 1,
         "tarvex-solve: Cannot read the matrix file \"/proc/self/mem\" at row 1, column 1 (line 1): Input/output "
         "error.\n",
         kPrevious},
        // Reported before the 800 MB matrix is allocated.
        {"TooShortForTheOrder", {"-n", "10000"},
         [] {
             TempFolder::Write("m.dat", "1 2 3 4 5 6 7 8 9");
             return 0;
         },
         1,
         "tarvex-solve: The matrix file \"m.dat\"{here} ends early at row 1, column 10 (line 1): it holds 9 numbers and "
         "order 10000 needs 100000000.\n",
         kPrevious},
        {"DeviceFull", {"-n", "2", "-s", "/dev/full"},
         [] {
             TempFolder::Write("m.dat", "2 0 0 2");
             return 0;
         },
         1, "tarvex-solve: Cannot write the solution file \"/dev/full\": No space left on device.\n", kPrevious},
    };
}

ChildResult Solve(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{TARVEX_SOLVE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunChild(command);
}

TEST(HostileInput, EndsWithTheResultOrTheErrorInBoundedMemory)
{
    long baselineKb = 0;
    {
        TempFolder folder;
        TempFolder::Write("m.dat", "2 0 0 2");
        TempFolder::Write("s.dat", "2 4");
        const ChildResult small = Solve({"-n", "2"});
        ASSERT_EQ(small.exitCode, 0) << small.err;
        baselineKb = small.peakRssKb;
    }
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("s.dat", "2 4");
        TempFolder::Write("solution.dat", kPrevious);
        const pid_t feeder = c.prepare();
        const Names before = folder.Entries();
        const ChildResult r = Solve(c.arguments);
        if (feeder > 0)
            ::waitpid(feeder, nullptr, 0);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, c.status);
        if (c.err.size() > 3 && c.err.compare(c.err.size() - 3, 3, "...") == 0) {
            EXPECT_EQ(r.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3));
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        } else {
            EXPECT_EQ(r.err, TempFolder::Here(c.err));
        }
        EXPECT_EQ(TempFolder::Read("solution.dat"), c.solution);
        EXPECT_EQ(folder.Entries(), before);
        EXPECT_LT(r.peakRssKb - baselineKb, kBoundKb) << "peak " << r.peakRssKb << " kB, small run " << baselineKb;
    }
}

// Not memory enough for the order: the two blocks of order 10000 (800 MB
// each) under a cap of 256 MB on the address space.
TEST(HostileInput, OutOfMemoryIsReported)
{
#if defined(TARVEX_SANITIZED)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
#else
    TempFolder folder;
    // Long enough for the order (holes read as zero bytes), so that the run
    // gets as far as allocating.
    TempFolder::Write("m.dat", "1");
    TempFolder::Write("s.dat", "1");
    ASSERT_EQ(::truncate("m.dat", 200'000'000), 0);
    ASSERT_EQ(::truncate("s.dat", 20'000), 0);
    TempFolder::Write("solution.dat", kPrevious);
    const ChildResult r = RunChild({TARVEX_SOLVE, "-n", "10000"}, {}, [] {
        const rlimit cap{rlim_t{256} << 20, rlim_t{256} << 20};
        ::setrlimit(RLIMIT_AS, &cap);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tarvex-solve: Out of memory.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(TempFolder::Read("solution.dat"), kPrevious);
    EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat", "solution.dat"}));
#endif
}

// Threads the system cannot start (their stacks do not fit under a cap of
// 100 MB on the address space, though the run itself needs 2 MB): the run
// goes on with the threads it has and gives the bits of a run on one.
TEST(HostileInput, ThreadsRefusedUnderAnAddressSpaceCap)
{
#if defined(TARVEX_SANITIZED)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
#else
    TempFolder folder;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::string matrix, column;
    for (int i = 0; i < 300 * 300; ++i)
        matrix += std::to_string(value(random)) + (i % 300 == 299 ? "\n" : " ");
    for (int i = 0; i < 300; ++i)
        column += std::to_string(value(random)) + "\n";
    TempFolder::Write("m.dat", matrix);
    TempFolder::Write("s.dat", column);
    const ChildResult alone = RunChild({TARVEX_SOLVE, "-n", "300", "-s", "alone.dat"}, {"OMP_NUM_THREADS=1"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    const ChildResult capped = RunChild({TARVEX_SOLVE, "-n", "300"}, {"OMP_NUM_THREADS=64"}, [] {
        const rlimit cap{rlim_t{100} << 20, rlim_t{100} << 20};
        ::setrlimit(RLIMIT_AS, &cap);
    });
    EXPECT_EQ(capped.exitCode, 0) << capped.err;
    EXPECT_EQ(capped.out, alone.out);
    EXPECT_EQ(TempFolder::Read("solution.dat"), TempFolder::Read("alone.dat"));
#endif
}

} // namespace
