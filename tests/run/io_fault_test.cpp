// The run when the system calls that write the solution fail: a write, the
// flush to the disk, the close (where NFS and quotas report a full disk) or
// the rename. The calls are replaced in this executable by versions that
// fail on request for the temporary solution file and pass everything else
// on to the kernel. Each failure stops the run with a message naming the
// file and the reason, and leaves the previous solution file and no
// temporary file.
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum class Call { None, Write, Fsync, Close, Rename, Read };

std::atomic<Call> g_failing{Call::None};
std::atomic<int> g_error{0};

// Whether the descriptor is open on a temporary solution file.
bool IsTemporary(int file)
{
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(file);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 && std::string(link, static_cast<std::size_t>(n)).find("/.solution.dat.tmp") != std::string::npos;
}

bool Fails(Call call, bool temporary)
{
    if (g_failing.load() != call || !temporary)
        return false;
    errno = g_error.load();
    return true;
}

} // namespace

// Bytes of the matrix file m.dat that reads return before they fail.
constexpr off_t kReadableBytes = 64;

extern "C" ssize_t read(int file, void* bytes, size_t count)
{
    if (g_failing.load() == Call::Read) {
        char link[PATH_MAX];
        const std::string proc = "/proc/self/fd/" + std::to_string(file);
        const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
        if (n > 6 && std::string(link, static_cast<std::size_t>(n)).ends_with("/m.dat")) {
            const off_t at = ::lseek(file, 0, SEEK_CUR);
            if (at >= kReadableBytes) {
                errno = g_error.load();
                return -1;
            }
            count = std::min<size_t>(count, static_cast<size_t>(kReadableBytes - at));
        }
    }
    return ::syscall(SYS_read, file, bytes, count);
}

extern "C" ssize_t write(int file, const void* bytes, size_t count)
{
    if (Fails(Call::Write, IsTemporary(file)))
        return -1;
    return ::syscall(SYS_write, file, bytes, count);
}

extern "C" int fsync(int file)
{
    if (Fails(Call::Fsync, IsTemporary(file)))
        return -1;
    return static_cast<int>(::syscall(SYS_fsync, file));
}

extern "C" int close(int file)
{
    // A failed close still releases the descriptor, as the kernel's does.
    const bool temporary = IsTemporary(file);
    const long closed = ::syscall(SYS_close, file);
    if (closed == 0 && Fails(Call::Close, temporary))
        return -1;
    return static_cast<int>(closed);
}

extern "C" int rename(const char* from, const char* to)
{
    if (Fails(Call::Rename, std::strstr(from, "/.solution.dat.tmp") != nullptr ||
                                std::strncmp(from, ".solution.dat.tmp", 17) == 0))
        return -1;
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace {

struct IoFaultCase {
    const char* name;
    Call call;
    int error;
    const char* message;
};

// clang-format off
const IoFaultCase kIoFaultCases[] = {
    {"WriteFails",      Call::Write,  EIO,    "Cannot write the solution file \"solution.dat\"{here}: Input/output error."},
    {"DiskFullOnWrite", Call::Write,  ENOSPC, "Cannot write the solution file \"solution.dat\"{here}: No space left on device."},
    {"FlushFails",      Call::Fsync,  EIO,    "Cannot write the solution file \"solution.dat\"{here}: Input/output error."},
    {"CloseFails",      Call::Close,  EIO,    "Cannot write the solution file \"solution.dat\"{here}: Input/output error."},
    {"QuotaOnClose",    Call::Close,  EDQUOT, "Cannot write the solution file \"solution.dat\"{here}: Disk quota exceeded."},
    {"RenameFails",     Call::Rename, EACCES, "Cannot replace the solution file \"solution.dat\"{here}: Permission denied."},
};
// clang-format on

TEST(IoFault, EachFailedCallKeepsThePreviousSolution)
{
    for (const IoFaultCase& c : kIoFaultCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", "2 0 0 2");
        TempFolder::Write("s.dat", "2 4");
        TempFolder::Write("solution.dat", "previous\r\n");
        g_error = c.error;
        g_failing = c.call;
        std::string message = "no error";
        try {
            tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 2);
        } catch (const tarvex::DataFileError& error) {
            message = error.what();
        }
        g_failing = Call::None;
        EXPECT_EQ(message, TempFolder::Here(c.message));
        EXPECT_EQ(TempFolder::Read("solution.dat"), "previous\r\n");
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"m.dat", "s.dat", "solution.dat"}));
        // With the fault gone the same run succeeds.
        tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 2);
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
    }
}

} // namespace

namespace {

// A read that fails in the system names the place the reader had reached:
// one number per line, so its line tells the number.
TEST(IoFault, ReadErrorNamesThePlaceReached)
{
    TempFolder folder;
    std::string matrix;
    for (int i = 0; i < 64; ++i)
        matrix += std::to_string(10 + i) + "\n";
    TempFolder::Write("m.dat", matrix);
    TempFolder::Write("s.dat", "1 2 3 4 5 6 7 8");
    TempFolder::Write("solution.dat", "previous\r\n");
    g_error = EIO;
    g_failing = Call::Read;
    std::string message = "no error";
    try {
        tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 8);
    } catch (const tarvex::DataFileError& error) {
        message = error.what();
    }
    g_failing = Call::None;
    std::smatch place;
    ASSERT_TRUE(std::regex_match(message, place,
                                 std::regex(R"(Cannot read the matrix file "m.dat" in the folder ".*" at row (\d+), column (\d+) )"
                                            R"(\(line (\d+)\): Input/output error\.)")))
        << message;
    const int number = (std::stoi(place[1]) - 1) * 8 + std::stoi(place[2]) - 1;
    EXPECT_EQ(std::stoi(place[3]), number + 1);
    // Past the start, and no further than the bytes that could be read.
    EXPECT_GT(number, 0);
    EXPECT_LE(3 * number, kReadableBytes);
    EXPECT_EQ(TempFolder::Read("solution.dat"), "previous\r\n");
}

} // namespace
