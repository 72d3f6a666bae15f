// tarvex-solve on the streams a parent process hands it: standard input and
// output as they are (sockets, pipes, terminals, files part of which is
// already read or written), and named pipes, which may have no writer yet.
// Every run is killed when it has not ended in kStuck, so none can hang.
#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStuck = std::chrono::seconds(30);

// (A child that has ended makes the write fail with EPIPE: SIGPIPE is
// ignored while the tests run, see below.)
void WriteAll(int file, const std::string& bytes)
{
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
}

std::string ReadToEnd(int file)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// A stream for the child's standard input or output: childEnd becomes its
// descriptor, parentEnd (when not -1) is this process's end of it.
struct Stream {
    int childEnd = -1;
    int parentEnd = -1;
};

Stream Pipe(bool childReads)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    return childReads ? Stream{ends[0], ends[1]} : Stream{ends[1], ends[0]};
}

Stream Socket(bool nonBlocking)
{
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // As an event loop leaves the child's end: a read there fails with
    // EAGAIN until bytes come.
    if (nonBlocking)
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return {ends[0], ends[1]};
}

// The slave side of a new pseudo-terminal for the child, its master here.
Stream Terminal()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    return {slave, master};
}

// A file holding head, open with its position after `skipped` bytes, as a
// shell leaves it after reading a line (`{ read -r l; tarvex-solve ...; }
// < file`) or a script after writing a header.
Stream FileAt(const std::string& name, const std::string& head, std::size_t skipped, int mode)
{
    TempFolder::Write(name, head);
    const int file = ::open(name.c_str(), mode);
    EXPECT_GE(file, 0);
    EXPECT_EQ(::lseek(file, static_cast<off_t>(skipped), SEEK_SET), static_cast<off_t>(skipped));
    return {file, -1};
}

// Runs tarvex-solve with arguments, its standard input or output (which)
// being stream.childEnd; feed runs here once the child is started.
ChildResult RunOn(const std::vector<std::string>& arguments, int which, const Stream& stream,
                  const std::function<void()>& feed, bool& stuck)
{
    std::vector<std::string> command{TARVEX_SOLVE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t child = StartChild(command, {}, [&] {
        ::dup2(stream.childEnd, which);
        ::close(stream.childEnd);
        if (stream.parentEnd >= 0)
            ::close(stream.parentEnd);
    });
    ::close(stream.childEnd);
    if (feed)
        feed();
    const ChildResult result = WaitOrKill(child, kStuck, stuck);
    if (stream.parentEnd >= 0)
        ::close(stream.parentEnd);
    return result;
}

// A child that fails early must fail the test, not end it.
const bool kPipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

TEST(InputStreams, StandardInputIsReadAsItIs)
{
    ASSERT_TRUE(kPipeSignalIgnored);
    struct Case {
        const char* name;
        std::function<Stream()> make;
        std::string sent; // written to the parent's end, which stays open
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"Pipe", [] { return Pipe(true); }, "2 4\n", {"-n", "2", "-c", "-"}},
        {"Socket", [] { return Socket(false); }, "2 4\n", {"-n", "2", "-c", "-"}},
        {"NonBlockingSocket", [] { return Socket(true); }, "2 4\n", {"-n", "2", "-c", "-"}},
        {"Terminal", [] { return Terminal(); }, "2 4\n", {"-n", "2", "-c", "-"}},
        // The first line is the shell's; the column starts after it.
        {"FileWithALineReadAlready",
         [] { return FileAt("b.dat", "header 1,5\n2 4\n", 11, O_RDONLY); },
         "",
         {"-n", "2", "-c", "-"}},
        {"MatrixFromAFileReadInPart",
         [] { return FileAt("a.dat", "9 9 9 2 0 0 2", 6, O_RDONLY); },
         "",
         {"-n", "2", "-m", "-"}},
        // Without -n the order is the count of what is left.
        {"FileReadInPartGivesTheOrder", [] { return FileAt("b.dat", "7 2 4", 2, O_RDONLY); }, "", {"-c", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", "2 0 0 2");
        TempFolder::Write("s.dat", "2 4");
        const Stream stream = c.make();
        bool stuck = false;
        const ChildResult r = RunOn(
            c.arguments, STDIN_FILENO, stream,
            [&] {
                // The bytes come a little after the run has started to wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!c.sent.empty())
                    WriteAll(stream.parentEnd, c.sent);
            },
            stuck);
        ASSERT_FALSE(stuck);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "0\n");
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
    }
}

// A .npy file of float64 in this processor's (little-endian) order, as
// numpy.save writes it.
std::string Npy(const std::string& shape, const std::vector<double>& values)
{
    std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': " + shape + ", }";
    dict.append((64 - (10 + dict.size() + 1) % 64) % 64, ' ');
    dict += '\n';
    std::string file("\x93NUMPY\x01\x00", 8);
    file += static_cast<char>(dict.size() & 0xFF);
    file += static_cast<char>(dict.size() >> 8);
    file += dict;
    file.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    return file;
}

// Standard input of another format is known by its first bytes as they
// come and read to its end, whatever the stream; what cannot be taken is
// refused with the message that names standard input.
TEST(InputStreams, OtherFormatsOnStandardInputAreKnownByTheirContent)
{
    ASSERT_TRUE(kPipeSignalIgnored);
    const std::string npyA = Npy("(2, 2)", {2, 0, 0, 2});
    const std::string marketA = "%%MatrixMarket matrix coordinate real general\n2 2 2\n2 2 2\n1 1 2\n";
    struct Case {
        const char* name;
        std::function<Stream()> make;
        std::string sent; // written to the parent's end, which is closed then
        std::vector<std::string> arguments;
        const char* refusal = nullptr; // what standard error says then
    };
    const Case cases[] = {
        {"NpyThroughAPipe", [] { return Pipe(true); }, npyA, {"-n", "2", "-m", "-"}},
        {"NpyWithoutTheOrder", [] { return Pipe(true); }, npyA, {"-m", "-"}},
        {"MatrixMarketThroughASocket", [] { return Socket(false); }, marketA, {"-m", "-"}},
        {"NpyColumnGivesTheOrder", [] { return Pipe(true); }, Npy("(2,)", {2, 4}), {"-c", "-"}},
        {"NpyFromAFile", [&] { return FileAt("a.npy", npyA, 0, O_RDONLY); }, "", {"-m", "-"}},
        {"RefusedAsFromAFile",
         [] { return Pipe(true); },
         "%%MatrixMarket matrix array complex general\n2 2\n",
         {"-m", "-"},
         "tarvex-solve: The matrix file on standard input is a Matrix Market file of complex entries, which are not "
         "taken: Tarvex solves real systems.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", "2 0 0 2");
        TempFolder::Write("s.dat", "2 4");
        Stream stream = c.make();
        // The child must not hold the end that is closed to end its input.
        const int parentEnd = stream.parentEnd;
        if (parentEnd >= 0)
            ::fcntl(parentEnd, F_SETFD, FD_CLOEXEC);
        stream.parentEnd = -1;
        bool stuck = false;
        const ChildResult r = RunOn(
            c.arguments, STDIN_FILENO, stream,
            [&] {
                if (parentEnd >= 0) {
                    WriteAll(parentEnd, c.sent);
                    ::close(parentEnd);
                }
            },
            stuck);
        ASSERT_FALSE(stuck);
        if (c.refusal) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, c.refusal);
            EXPECT_EQ(TempFolder::Read("solution.dat"), "");
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "0\n");
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
    }
}

TEST(InputStreams, StandardOutputIsWrittenAsItIs)
{
    struct Case {
        const char* name;
        std::function<Stream()> make;
        const char* file;     // the file standard output is on, or null
        std::string expected; // what the parent's end or the file receives
    };
    const Case cases[] = {
        {"Pipe", [] { return Pipe(false); }, nullptr, "1\r\n2\r\n"},
        {"Socket", [] { return Socket(false); }, nullptr, "1\r\n2\r\n"},
        // Written where the file's position stands, after a header.
        {"FileWithAHeader", [] { return FileAt("x.txt", "x:\n", 3, O_WRONLY); }, "x.txt", "x:\n1\r\n2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", "2 0 0 2");
        TempFolder::Write("s.dat", "2 4");
        const Stream stream = c.make();
        std::string received;
        bool stuck = false;
        const ChildResult r = RunOn(
            {"-n", "2", "-s", "-"}, STDOUT_FILENO, stream,
            [&] {
                if (stream.parentEnd >= 0)
                    received = ReadToEnd(stream.parentEnd);
            },
            stuck);
        ASSERT_FALSE(stuck);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "0\n");
        EXPECT_EQ(c.file ? TempFolder::Read(c.file) : received, c.expected);
    }
}

// A named pipe that no program opens for writing: after a second the run
// says once what it waits for, whatever standard error is, and goes on
// when a writer comes.
TEST(InputStreams, NamedPipeWithoutAWriterSaysSoOnce)
{
    TempFolder folder;
    TempFolder::Write("s.dat", "2 4");
    ASSERT_EQ(::mkfifo("m.fifo", 0600), 0);
    const pid_t child = StartChild({TARVEX_SOLVE, "-n", "2", "-m", "m.fifo"});
    const std::string notice = "tarvex-solve: waiting for a writer on the named pipe \"m.fifo\"" +
                               TempFolder::Here("{here}") + " (the matrix file)\n";
    // Not before a second has passed, then within a few.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(ReadWholeFile("err.txt"), "");
    const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
    while (ReadWholeFile("err.txt").empty() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // The writer comes late. (Non-blocking: the child holds the read end, or
    // it has ended and the open fails rather than waits.)
    const int writer = ::open("m.fifo", O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        WriteAll(writer, "2 0 0 2\n");
        ::close(writer);
    }
    bool stuck = false;
    const ChildResult r = WaitOrKill(child, kStuck, stuck);
    ASSERT_FALSE(stuck);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, notice);
    EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
}

} // namespace
