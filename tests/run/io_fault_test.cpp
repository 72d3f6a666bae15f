// The run when the system calls that read the data files and write the
// solution fail or are interrupted: a write, the flush to the disk, the
// close (where NFS and quotas report a full disk), the naming of the unnamed
// temporary file, the rename, the space reserved for a file written in
// place, a read. The calls are replaced in
// this executable by versions that fail on request for one file (the
// temporary solution file, the solution file written in place, or the matrix
// file) and pass everything else on to the kernel. Each failure stops the
// run with a message naming the file and the reason, and leaves the previous
// solution file and no temporary file; each interruption (EINTR, as from a
// signal handler without SA_RESTART) is retried and changes nothing.
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum class Call { None, Write, Fsync, Close, Link, Rename, Read, Open, Fallocate, Ftruncate };
// The file whose calls fail: the temporary solution file, the solution file
// itself (written in place), or the matrix file.
enum class Target { Temporary, Solution, Matrix };

std::atomic<Call> g_failing{Call::None};
std::atomic<Target> g_target{Target::Temporary};
std::atomic<int> g_error{0};
std::atomic<int> g_times{-1}; // failures left; -1: every call
std::atomic<int> g_namedTemporaries{0}; // temporary files created under a name

bool IsNamedTemporary(const std::string& name)
{
    return name.find("/.solution.dat.tmp") != std::string::npos || name.rfind(".solution.dat.tmp", 0) == 0;
}

bool NameMatches(const std::string& name, Target target)
{
    switch (target) {
    case Target::Temporary:
        // Named, or unnamed (O_TMPFILE: "/folder/#inode (deleted)").
        return IsNamedTemporary(name) || (name.find("/#") != std::string::npos && name.ends_with(" (deleted)"));
    case Target::Solution:
        return name.ends_with("/solution.dat") || name == "solution.dat";
    case Target::Matrix:
        return name.ends_with("/m.dat") || name == "m.dat";
    }
    return false;
}

std::string NameOf(int file)
{
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(file);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

bool Fails(Call call, const std::string& name)
{
    if (g_failing.load() != call || !NameMatches(name, g_target.load()))
        return false;
    for (int left = g_times.load(); left != -1;) {
        if (left == 0)
            return false;
        if (g_times.compare_exchange_weak(left, left - 1))
            break;
    }
    errno = g_error.load();
    return true;
}

bool Fails(Call call, int file) { return g_failing.load() == call && Fails(call, NameOf(file)); }

// Bytes of the matrix file that reads return before they fail with
// Call::Read and EIO (every time).
constexpr off_t kReadableBytes = 64;

} // namespace

extern "C" ssize_t read(int file, void* bytes, size_t count)
{
    if (g_failing.load() == Call::Read && g_times.load() == -1 && NameMatches(NameOf(file), Target::Matrix)) {
        const off_t at = ::lseek(file, 0, SEEK_CUR);
        if (at >= kReadableBytes) {
            errno = g_error.load();
            return -1;
        }
        count = std::min<size_t>(count, static_cast<size_t>(kReadableBytes - at));
    } else if (Fails(Call::Read, file)) {
        return -1;
    }
    return ::syscall(SYS_read, file, bytes, count);
}

extern "C" ssize_t write(int file, const void* bytes, size_t count)
{
    if (Fails(Call::Write, file))
        return -1;
    return ::syscall(SYS_write, file, bytes, count);
}

extern "C" int fsync(int file)
{
    if (Fails(Call::Fsync, file))
        return -1;
    return static_cast<int>(::syscall(SYS_fsync, file));
}

extern "C" int close(int file)
{
    // A failed close still releases the descriptor, as the kernel's does.
    const bool fails = g_failing.load() == Call::Close && Fails(Call::Close, NameOf(file));
    const long closed = ::syscall(SYS_close, file);
    if (closed == 0 && fails)
        return -1;
    return static_cast<int>(closed);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    if (Fails(Call::Link, std::string(to)))
        return -1;
    return static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

extern "C" int rename(const char* from, const char* to)
{
    if (Fails(Call::Rename, std::string(from)))
        return -1;
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int open(const char* name, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    // An unnamed temporary file is opened by its folder.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (g_failing.load() == Call::Open && Fails(Call::Open, unnamed ? "/#unnamed (deleted)" : std::string(name)))
        return -1;
    if ((flags & O_CREAT) && IsNamedTemporary(name))
        ++g_namedTemporaries;
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, name, flags, mode));
}

extern "C" int fallocate(int file, int mode, off_t offset, off_t length)
{
    if (Fails(Call::Fallocate, file))
        return -1;
    return static_cast<int>(::syscall(SYS_fallocate, file, mode, offset, length));
}

extern "C" int ftruncate(int file, off_t length)
{
    if (Fails(Call::Ftruncate, file))
        return -1;
    return static_cast<int>(::syscall(SYS_ftruncate, file, length));
}

namespace {

using Names = std::vector<std::string>;

struct IoFaultCase {
    const char* name;
    Call call;
    Target target;
    int error;
    const char* message;
};

// clang-format off
const IoFaultCase kIoFaultCases[] = {
    {"WriteFails",      Call::Write,  Target::Temporary, EIO,    "Cannot write the solution file \"solution.dat\"{here}: Input/output error."},
    {"DiskFullOnWrite", Call::Write,  Target::Temporary, ENOSPC, "Cannot write the solution file \"solution.dat\"{here}: No space left on device."},
    {"FlushFails",      Call::Fsync,  Target::Temporary, EIO,    "Cannot write the solution file \"solution.dat\"{here}: Input/output error."},
    {"CloseFails",      Call::Close,  Target::Temporary, EIO,    "Cannot write the solution file \"solution.dat\"{here}: Input/output error."},
    {"QuotaOnClose",    Call::Close,  Target::Temporary, EDQUOT, "Cannot write the solution file \"solution.dat\"{here}: Disk quota exceeded."},
    {"LinkFails",       Call::Link,   Target::Temporary, EACCES, "Cannot replace the solution file \"solution.dat\"{here}: Permission denied."},
    {"RenameFails",     Call::Rename, Target::Temporary, EACCES, "Cannot replace the solution file \"solution.dat\"{here}: Permission denied."},
    // Written in place (the solution file has a second link): no room is
    // found before the first byte changes.
    {"InPlaceDiskFull", Call::Fallocate, Target::Solution, ENOSPC, "Cannot write the solution file \"solution.dat\"{here}: No space left on device."},
    {"InPlaceQuota",    Call::Fallocate, Target::Solution, EDQUOT, "Cannot write the solution file \"solution.dat\"{here}: Disk quota exceeded."},
    {"InPlaceCannotOpen", Call::Open, Target::Solution, EACCES, "Cannot write the solution file \"solution.dat\"{here}: Permission denied."},
};
// clang-format on

// A folder with the data files of order 2 and a previous solution, which has
// a second link when it must be written in place.
void Prepare(Target target)
{
    TempFolder::Write("m.dat", "2 0 0 2");
    TempFolder::Write("s.dat", "2 4");
    TempFolder::Write("solution.dat", "previous\r\n");
    if (target == Target::Solution) {
        ASSERT_EQ(::link("solution.dat", "link.dat"), 0);
    }
}

std::string RunForMessage(int n = 2)
{
    try {
        tarvex::RunComputation("m.dat", "s.dat", "solution.dat", n);
    } catch (const tarvex::DataFileError& error) {
        return error.what();
    }
    return "no error";
}

void Inject(Call call, Target target, int error, int times)
{
    g_target = target;
    g_error = error;
    g_times = times;
    g_failing = call;
}

void StopInjecting()
{
    g_failing = Call::None;
    g_times = -1;
}

// Where the file system makes unnamed files (O_TMPFILE), which are linked
// to a name before the rename; elsewhere the temporary file is named from
// the start.
bool MakesUnnamedFiles()
{
    const int file = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file >= 0)
        ::close(file);
    return file >= 0;
}

TEST(IoFault, EachFailedCallKeepsThePreviousSolution)
{
    for (const IoFaultCase& c : kIoFaultCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.call == Call::Link && !MakesUnnamedFiles())
            continue; // nothing is linked
        Prepare(c.target);
        const Names before = folder.Entries();
        Inject(c.call, c.target, c.error, -1);
        const std::string message = RunForMessage();
        StopInjecting();
        EXPECT_EQ(message, TempFolder::Here(c.message));
        EXPECT_EQ(TempFolder::Read("solution.dat"), "previous\r\n");
        EXPECT_EQ(folder.Entries(), before);
        // With the fault gone the same run succeeds.
        tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 2);
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
    }
}

struct InterruptCase {
    const char* name;
    Call call;
    Target target;
    int times; // interruptions in a row
};

// clang-format off
const InterruptCase kInterruptCases[] = {
    {"OpenMatrix",        Call::Open,      Target::Matrix, 3},
    {"ReadMatrix",        Call::Read,      Target::Matrix, 3},
    {"CreateTemporary",   Call::Open,      Target::Temporary, 3},
    {"WriteTemporary",    Call::Write,     Target::Temporary, 3},
    {"FlushTemporary",    Call::Fsync,     Target::Temporary, 3},
    // An interrupted close(2) has released the descriptor all the same: it
    // is not made again, and the bytes were on the disk before it.
    {"CloseTemporary",    Call::Close,     Target::Temporary, 1},
    {"OpenInPlace",       Call::Open,      Target::Solution, 3},
    {"ReserveInPlace",    Call::Fallocate, Target::Solution, 3},
    {"WriteInPlace",      Call::Write,     Target::Solution, 3},
    {"TruncateInPlace",   Call::Ftruncate, Target::Solution, 3},
    {"FlushInPlace",      Call::Fsync,     Target::Solution, 3},
};
// clang-format on

// Every call interrupted (three times in a row where it is made again): the
// run goes on as if nothing happened, and both names of a file written in
// place show the solution.
TEST(IoFault, InterruptedCallsAreRetried)
{
    for (const InterruptCase& c : kInterruptCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Prepare(c.target == Target::Solution ? Target::Solution : Target::Temporary);
        const Names before = folder.Entries();
        Inject(c.call, c.target, EINTR, c.times);
        const std::string message = RunForMessage();
        const int left = g_times;
        StopInjecting();
        EXPECT_EQ(message, "no error");
        EXPECT_EQ(left, 0) << "the call was not made";
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
        if (c.target == Target::Solution) {
            EXPECT_EQ(TempFolder::Read("link.dat"), "1\r\n2\r\n");
        }
        EXPECT_EQ(folder.Entries(), before);
    }
}

// A name that no rename can replace - a mount point (EBUSY), another file
// system (EXDEV) - is written in place with the finished solution, and the
// temporary file goes.
TEST(IoFault, AnUnrenamableNameIsWrittenInPlace)
{
    for (const int error : {EBUSY, EXDEV}) {
        SCOPED_TRACE(std::strerror(error));
        TempFolder folder;
        Prepare(Target::Temporary);
        const Names before = folder.Entries();
        struct stat old;
        ASSERT_EQ(::stat("solution.dat", &old), 0);
        Inject(Call::Rename, Target::Temporary, error, -1);
        const std::string message = RunForMessage();
        StopInjecting();
        EXPECT_EQ(message, "no error");
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
        struct stat now;
        ASSERT_EQ(::stat("solution.dat", &now), 0);
        EXPECT_EQ(now.st_ino, old.st_ino) << "replaced, not written in place";
        EXPECT_EQ(folder.Entries(), before);
    }
}

// The temporary file is unnamed until just before the rename; where the file
// system has no unnamed files (EOPNOTSUPP; EISDIR from a kernel without
// them) it is made under its name, and the run goes on as before.
TEST(IoFault, WithoutUnnamedFilesANamedTemporaryIsUsed)
{
    struct Row {
        const char* name;
        int error; // of the O_TMPFILE open; 0: none
        int named; // temporary files created under a name
    };
    for (const Row& row : {Row{"Unnamed", 0, 0}, Row{"NotSupported", EOPNOTSUPP, 1}, Row{"OldKernel", EISDIR, 1}}) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        if (!MakesUnnamedFiles())
            GTEST_SKIP() << "the file system of " << folder.Path() << " has no unnamed files (O_TMPFILE)";
        Prepare(Target::Temporary);
        const Names before = folder.Entries();
        g_namedTemporaries = 0;
        if (row.error != 0)
            Inject(Call::Open, Target::Temporary, row.error, 1);
        const std::string message = RunForMessage();
        StopInjecting();
        EXPECT_EQ(message, "no error");
        EXPECT_EQ(g_namedTemporaries.load(), row.named);
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
        EXPECT_EQ(folder.Entries(), before);
    }
}

// A file system that cannot reserve space ahead: the free space is checked
// instead, and the file is written in place.
TEST(IoFault, InPlaceWithoutReservationChecksTheFreeSpace)
{
    TempFolder folder;
    Prepare(Target::Solution);
    Inject(Call::Fallocate, Target::Solution, EOPNOTSUPP, -1);
    const std::string message = RunForMessage();
    StopInjecting();
    EXPECT_EQ(message, "no error");
    EXPECT_EQ(TempFolder::Read("link.dat"), "1\r\n2\r\n");
}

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
    Inject(Call::Read, Target::Matrix, EIO, -1);
    const std::string message = RunForMessage(8);
    StopInjecting();
    // "... at row R, column C (line L): Input/output error."
    const std::string start = TempFolder::Here("Cannot read the matrix file \"m.dat\"{here} at row ");
    const std::string end = "): Input/output error.";
    ASSERT_TRUE(message.starts_with(start) && message.ends_with(end)) << message;
    int row = 0, column = 0, line = 0;
    const char* p = message.c_str() + start.size();
    p = std::from_chars(p, message.c_str() + message.size(), row).ptr;
    ASSERT_EQ(std::string(p, 9), ", column ") << message;
    p = std::from_chars(p + 9, message.c_str() + message.size(), column).ptr;
    ASSERT_EQ(std::string(p, 7), " (line ") << message;
    p = std::from_chars(p + 7, message.c_str() + message.size(), line).ptr;
    ASSERT_EQ(std::string(p), end) << message;
    const int number = (row - 1) * 8 + column - 1;
    EXPECT_EQ(line, number + 1);
    // Past the start, and no further than the bytes that could be read.
    EXPECT_GT(number, 0);
    EXPECT_LE(3 * number, kReadableBytes);
    EXPECT_EQ(TempFolder::Read("solution.dat"), "previous\r\n");
}

} // namespace
