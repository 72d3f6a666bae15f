// tarvex-solve with its matrix and its column through named pipes that one
// producer fills in any order: all of A then b, b then A, a row of A and an
// element of b in turn. Each run must end with the bytes that the run on
// regular files gives. The pipes' buffers are far smaller than A, so a run
// that reads one file while the producer writes the other would hang: the
// run is killed after kStuck, and the producer gives up when the run's end
// of a pipe is closed.
#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStuck = std::chrono::seconds(45);

enum class Order { MatrixThenColumn, ColumnThenMatrix, RowAndElementInTurn };

struct PipeCase {
    const char* name;
    int n;
    Order order;
    bool orderGiven; // -n, or the order from the column file's count
};

// A x = b of order n with a unique solution; A's numbers are one digit.
std::string MatrixRow(int n, int i)
{
    std::string row;
    for (int j = 0; j < n; ++j)
        row += i == j ? "4 " : j == i + 1 || j == i - 2 ? "1 " : "0 ";
    row.back() = '\n';
    return row;
}

std::string ColumnElement(int i) { return std::to_string(i % 7) + "\n"; }

// Opens the pipe for writing without waiting for ever: the run opens its
// end at once, or has ended.
int OpenForWriting(const char* name)
{
    int file = -1;
    const Clock::time_point until = Clock::now() + kStuck;
    while ((file = ::open(name, O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (file >= 0)
        ::fcntl(file, F_SETFL, 0); // writes wait for room from here on
    return file;
}

// Writes everything unless the reader has gone (EPIPE: SIGPIPE is ignored).
bool WriteAll(int file, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The producer, in the order of the case.
void Produce(const PipeCase& c)
{
    const auto writeMatrix = [&](int file) {
        for (int i = 0; i < c.n; ++i)
            if (!WriteAll(file, MatrixRow(c.n, i)))
                return;
    };
    const auto writeColumn = [&](int file) {
        for (int i = 0; i < c.n; ++i)
            if (!WriteAll(file, ColumnElement(i)))
                return;
    };
    if (c.order == Order::RowAndElementInTurn) {
        const int m = OpenForWriting("m.fifo");
        const int s = OpenForWriting("s.fifo");
        for (int i = 0; i < c.n && m >= 0 && s >= 0; ++i)
            if (!WriteAll(m, MatrixRow(c.n, i)) || !WriteAll(s, ColumnElement(i)))
                break;
        ::close(m);
        ::close(s);
        return;
    }
    // Each file opened, written and closed before the next is opened.
    const bool matrixFirst = c.order == Order::MatrixThenColumn;
    for (const bool matrix : {matrixFirst, !matrixFirst}) {
        const int file = OpenForWriting(matrix ? "m.fifo" : "s.fifo");
        if (file < 0)
            return;
        matrix ? writeMatrix(file) : writeColumn(file);
        ::close(file);
    }
}

// Names the case in the test's listing, in place of its bytes.
void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class PipeOrders : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeOrders, EndWithTheBytesOfTheRunOnFiles)
{
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    ASSERT_TRUE(pipeSignalIgnored);
    const PipeCase& c = GetParam();
    TempFolder folder;
    std::string matrix;
    std::string column;
    for (int i = 0; i < c.n; ++i) {
        matrix += MatrixRow(c.n, i);
        column += ColumnElement(i);
    }
    TempFolder::Write("m.dat", matrix);
    TempFolder::Write("s.dat", column);
    std::vector<std::string> order;
    if (c.orderGiven)
        order = {"-n", std::to_string(c.n)};
    std::vector<std::string> onFiles{TARVEX_SOLVE, "-m", "m.dat", "-c", "s.dat", "-s", "x.dat"};
    onFiles.insert(onFiles.begin() + 1, order.begin(), order.end());
    const ChildResult expected = RunChild(onFiles);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;

    ASSERT_EQ(::mkfifo("m.fifo", 0600), 0);
    ASSERT_EQ(::mkfifo("s.fifo", 0600), 0);
    std::vector<std::string> onPipes{TARVEX_SOLVE, "-m", "m.fifo", "-c", "s.fifo", "-s", "y.dat"};
    onPipes.insert(onPipes.begin() + 1, order.begin(), order.end());
    const pid_t child = StartChild(onPipes);
    std::thread producer([&] { Produce(c); });
    bool stuck = false;
    const ChildResult r = WaitOrKill(child, kStuck, stuck);
    producer.join();
    ASSERT_FALSE(stuck) << "the run waited on one pipe while the producer filled the other";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_TRUE(TempFolder::Read("y.dat") == TempFolder::Read("x.dat")) << "the solutions differ";
}

INSTANTIATE_TEST_SUITE_P(
    Producers, PipeOrders,
    ::testing::Values(PipeCase{"MatrixThenColumn400", 400, Order::MatrixThenColumn, true},
                      PipeCase{"ColumnThenMatrix400", 400, Order::ColumnThenMatrix, true},
                      PipeCase{"InTurn400", 400, Order::RowAndElementInTurn, true},
                      PipeCase{"MatrixThenColumn2000", 2000, Order::MatrixThenColumn, true},
                      PipeCase{"ColumnThenMatrix2000", 2000, Order::ColumnThenMatrix, true},
                      PipeCase{"InTurn2000", 2000, Order::RowAndElementInTurn, true},
                      // Without -n the column file is read to its end for the order.
                      PipeCase{"MatrixThenColumnWithoutOrder400", 400, Order::MatrixThenColumn, false},
                      PipeCase{"ColumnThenMatrixWithoutOrder400", 400, Order::ColumnThenMatrix, false},
                      PipeCase{"InTurnWithoutOrder400", 400, Order::RowAndElementInTurn, false},
                      PipeCase{"InTurnWithoutOrder2000", 2000, Order::RowAndElementInTurn, false}),
    [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

} // namespace
