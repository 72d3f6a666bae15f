#include "run/number_writer.h"

#include "run/file_identity.h"
#include "run/interrupt_handlers.h"
#include "run/interrupted_calls.h"
#include "run/number_format.h"
#include "run/temporary_files.h"
#include "run/write_steps.h"

#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarvex {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;
static_assert(kBufferSize >= 2 * kMaxFormattedLength);
// Links followed at most before giving up, as the kernel does.
constexpr int kMaxLinks = 40;
// Characters of the target's name kept in the temporary file's name, so that
// it stays within the 255 a name may have.
constexpr std::size_t kMaxBaseInTemporary = 200;

// The folder part of path, with its final '/', or "" for the current folder.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The descriptor of this process that a name stands for (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), or -1. Writing to such a name must go to the
// descriptor itself, at its offset, and never replace what it is open on.
int DescriptorNamed(const std::string& path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.rfind(prefix, 0) != 0)
            continue;
        const char* first = path.c_str() + std::strlen(prefix);
        const char* last = path.c_str() + path.size();
        int descriptor = -1;
        const std::from_chars_result r = std::from_chars(first, last, descriptor);
        return r.ec == std::errc() && r.ptr == last && first != last ? descriptor : -1;
    }
    return -1;
}

// Follows symbolic links from name to the file they end at, which need not
// exist. Sets errno and returns false on a loop or an unreadable link.
// descriptor receives the first descriptor a name on the way stands for.
bool FollowLinks(std::string& path, int& descriptor)
{
    for (int hops = 0;; ++hops) {
        if (descriptor < 0)
            descriptor = DescriptorNamed(path);
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        if (hops == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) == sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string to(link, static_cast<std::size_t>(length));
        path = to.front() == '/' ? to : FolderOf(path) + to;
    }
}

// A name for a temporary file beside target, hidden, and unused by any
// other live process: it holds the process ID.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(target);
    const std::string base = target.substr(folder.size(), kMaxBaseInTemporary);
    return folder + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Makes a file under a fresh temporary name beside target: make(name)
// returns a result >= 0, or -1 with errno set (EEXIST: the name is taken,
// and the next one is tried). The name is recorded (in record) before the
// file has it, so that a signal arriving at any moment finds it. Returns
// make's last result; temporary is then the name, or empty on a failure.
template <typename Make>
int UnderAFreshName(const std::string& target, std::string& temporary, int& record, Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        record = RecordTemporaryFile(temporary.c_str());
        const int made = make(temporary.c_str());
        if (made >= 0)
            return made;
        const int error = errno;
        ForgetTemporaryFile(record);
        record = -1;
        errno = error;
        if (error != EEXIST)
            break;
    }
    temporary.clear();
    return -1;
}

// Gives a name to a file made with O_TMPFILE, through /proc/self/fd (which
// any process may link from) or failing that through the descriptor itself
// (which needs CAP_DAC_READ_SEARCH). Sets errno and returns false when it
// cannot be named.
bool NameTemporary(int file, const std::string& target, std::string& temporary, int& record)
{
    const std::string descriptor = "/proc/self/fd/" + std::to_string(file);
    return UnderAFreshName(target, temporary, record, [&](const char* name) {
               const int linked = ::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
               if (linked != 0 && errno == ENOENT)
                   return ::linkat(file, "", AT_FDCWD, name, AT_EMPTY_PATH);
               return linked;
           }) == 0;
}

// Creates a new, empty file beside target, open for writing; its permission
// bits are those of a new file (0666 less the umask). Where the file system
// allows, it has no name (O_TMPFILE) until NameTemporary gives it one just
// before the rename, so that a process killed before (SIGKILL, a crash, a
// power cut) leaves nothing behind; unnamed is then set. Otherwise it is
// made under its name at once.
int CreateTemporary(const std::string& target, std::string& temporary, int& record, bool& unnamed)
{
    const std::string folder = FolderOf(target);
    // Without /proc the file could be named only with a capability.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const char* where = folder.empty() ? "." : folder.c_str();
        const int file = RetryOnInterrupt([&] { return ::open(where, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
        if (file >= 0) {
            unnamed = true;
            return file;
        }
        // A file system or kernel without O_TMPFILE (EOPNOTSUPP, EISDIR), or a
        // folder that takes no file, which the named file then tells.
    }
    return UnderAFreshName(target, temporary, record, [](const char* name) {
        return RetryOnInterrupt([&] { return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    });
}

// Whether the file at path is the root of a mount (a file bind-mounted over
// it, as containers are given files): no rename can replace it.
bool IsMountPoint(const std::string& path, const struct stat& info)
{
    struct statx x;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &x) == 0 &&
        (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // An older kernel: a file on another device than its folder.
    const std::string folder = FolderOf(path);
    struct stat folderInfo;
    return ::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) == 0 && folderInfo.st_dev != info.st_dev;
}

// Whether a failed rename means that the target's name cannot be replaced
// (a mount point, another file system) while the file itself can be written.
bool IsUnrenamable(int error) { return error == EBUSY || error == EXDEV; }

// Whether a file of size bytes goes beyond the file size limit (ulimit -f).
// Writing beyond it would raise SIGXFSZ, which ends a program that does not
// ignore it, so the limit is checked before.
bool IsBeyondSizeLimit(std::uint64_t size)
{
    rlimit limit;
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

} // namespace

NumberWriter::NumberWriter(const char* fileName) : m_target(fileName)
{
    if (m_target.empty()) {
        Fail(Failure::CannotCreate, ENOENT);
        return;
    }
    int descriptor = -1;
    if (!FollowLinks(m_target, descriptor)) {
        Fail(Failure::CannotWrite, errno);
        return;
    }
    // An open descriptor (-s /dev/stdout in a script) is written through, so
    // that what goes to it keeps its order.
    if (descriptor >= 0) {
        m_file = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (m_file < 0)
            Fail(Failure::CannotWrite, errno);
        return;
    }
    // A device or a pipe (/dev/null, a terminal) is written in place: there is
    // nothing to rename over, and replacing it would be wrong.
    struct stat info;
    if (::stat(fileName, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // Opening a named pipe waits for its reader.
        m_file = RetryOnInterrupt([&] { return ::open(fileName, O_WRONLY | O_CLOEXEC); });
        if (m_file < 0)
            Fail(Failure::CannotWrite, errno);
        return;
    }
    bool exists = false;
    if (::stat(m_target.c_str(), &info) == 0) {
        exists = true;
        if (S_ISDIR(info.st_mode)) {
            Fail(Failure::CannotWrite, EISDIR);
            return;
        }
        // Replacing the file by a rename would go round its read-only mode;
        // a file without any write bit is read-only even for the superuser.
        if (::access(m_target.c_str(), W_OK) != 0) {
            Fail(Failure::CannotWrite, errno);
            return;
        }
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            Fail(Failure::CannotWrite, EACCES);
            return;
        }
    } else if (errno != ENOENT) {
        Fail(Failure::CannotCreate, errno);
        return;
    }
    if (m_target.back() == '/') {
        // "name/" of a folder that does not exist.
        Fail(Failure::CannotCreate, EISDIR);
        return;
    }
    if (!exists) {
        m_file = CreateTemporary(m_target, m_temporary, m_record, m_unnamed);
        if (m_file < 0)
            Fail(Failure::CannotCreate, errno);
        m_replacing = m_file >= 0;
        if (m_replacing)
            ReachWriteStep(WriteStep::TemporaryCreated);
        return;
    }
    // An existing file is replaced by a rename only when the new file can be
    // all that the old one was to its user: one name (another link would
    // keep the old bytes), not a mount point (a bind-mounted file), the same
    // owner, group, mode, ACLs and extended attributes, and a folder that
    // takes a new file. Otherwise it is written in place.
    if (info.st_nlink == 1 && !IsMountPoint(m_target, info)) {
        m_file = CreateTemporary(m_target, m_temporary, m_record, m_unnamed);
        if (m_file >= 0 && !CopyFileIdentity(m_target.c_str(), info, m_file))
            Discard();
        if (m_file >= 0) {
            m_replacing = true;
            ReachWriteStep(WriteStep::TemporaryCreated);
            return;
        }
    }
    OpenInPlace();
}

void NumberWriter::OpenInPlace()
{
    m_file = RetryOnInterrupt([&] { return ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC); });
    if (m_file < 0)
        Fail(Failure::CannotWrite, errno);
    m_inPlace = true;
}

// The string is the buffer: nothing to allocate, nothing to flush.
NumberWriter::NumberWriter(std::string& sink) : m_sink(&sink) {}

NumberWriter::~NumberWriter() { Discard(); }

void NumberWriter::Fail(Failure failure, int errorNumber)
{
    if (m_failure != Failure::None)
        return;
    m_failure = failure;
    m_errorNumber = errorNumber;
}

void NumberWriter::Discard()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    ForgetTemporaryFile(m_record);
    m_record = -1;
    m_unnamed = false;
    m_replacing = false;
}

// The buffer is made at the first write through it: a target written in
// place at Close never needs one.
void NumberWriter::MakeBuffer()
{
    if (!m_buffer)
        m_buffer.reset(new char[kBufferSize]);
}

bool NumberWriter::Flush()
{
    const char* p = m_buffer.get();
    std::size_t left = m_used;
    m_used = 0;
    if (m_replacing) {
        m_written += left;
        if (IsBeyondSizeLimit(m_written)) {
            Fail(Failure::CannotWrite, EFBIG);
            return false;
        }
    }
    while (left > 0) {
        const ssize_t written = RetryOnInterrupt([&] { return ::write(m_file, p, left); });
        if (written < 0) {
            Fail(Failure::CannotWrite, errno);
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

void NumberWriter::Put(const char* bytes, std::size_t count)
{
    if (m_sink != nullptr) {
        m_sink->append(bytes, count);
        return;
    }
    if (m_inPlace) {
        if (!IsFailed())
            m_whole.append(bytes, count);
        return;
    }
    MakeBuffer();
    while (count > 0 && !IsFailed()) {
        if (m_used == kBufferSize && !Flush())
            return;
        const std::size_t room = kBufferSize - m_used;
        const std::size_t part = count < room ? count : room;
        std::memcpy(m_buffer.get() + m_used, bytes, part);
        m_used += part;
        bytes += part;
        count -= part;
    }
}

void NumberWriter::Write(double value)
{
    if (IsFailed())
        return;
    if (m_inPlace || m_sink != nullptr) {
        char text[kMaxFormattedLength];
        Put(text, FormatNumber(value, m_precision, text));
        return;
    }
    MakeBuffer();
    if (kBufferSize - m_used < kMaxFormattedLength && !Flush())
        return;
    m_used += FormatNumber(value, m_precision, m_buffer.get() + m_used);
}

void NumberWriter::WriteText(const char* text)
{
    for (const char* p = text; *p != '\0' && !IsFailed();) {
        const char* lineFeed = std::strchr(p, '\n');
        const std::size_t length = lineFeed ? static_cast<std::size_t>(lineFeed - p) : std::strlen(p);
        Put(p, length);
        if (!lineFeed)
            break;
        Put("\r\n", 2);
        p = lineFeed + 1;
    }
}

bool NumberWriter::ReserveInPlace(std::size_t size)
{
    // A file size limit would stop the writing half-way.
    if (IsBeyondSizeLimit(size)) {
        Fail(Failure::CannotWrite, EFBIG);
        return false;
    }
    if (size == 0)
        return true;
    // The blocks for the new size, allocated without changing the file's
    // size or bytes, so that a full disk or quota shows here.
    const off_t length = static_cast<off_t>(size);
    if (RetryOnInterrupt([&] { return ::fallocate(m_file, FALLOC_FL_KEEP_SIZE, 0, length); }) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        Fail(Failure::CannotWrite, errno);
        return false;
    }
    // A file system that cannot allocate ahead: at least the free space the
    // new bytes need beyond the blocks the file has.
    struct stat info;
    struct statvfs space;
    if (::fstat(m_file, &info) == 0 && ::fstatvfs(m_file, &space) == 0) {
        const unsigned long long held = static_cast<unsigned long long>(info.st_blocks) * 512;
        const unsigned long long free = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
        if (size > held && size - held > free) {
            Fail(Failure::CannotWrite, ENOSPC);
            return false;
        }
    }
    return true;
}

bool NumberWriter::LockInPlace()
{
    // An open file description's lock, on the whole file: another writer of
    // the same file, in this process or another, waits here until this one
    // has closed it, so that one's cut cannot follow the other's longer
    // write. A stop signal during the wait ends the run at once.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (RetryOnInterrupt([&] { return ::fcntl(m_file, F_OFD_SETLKW, &lock); }) == 0)
        return true;
    // A file system that keeps no locks (some network ones): written as
    // without them.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP)
        return true;
    Fail(Failure::CannotWrite, errno);
    return false;
}

void NumberWriter::WriteInPlace()
{
    if (!LockInPlace())
        return;
    ReachWriteStep(WriteStep::Locked);
    if (!ReserveInPlace(m_whole.size()))
        return;
    ReachWriteStep(WriteStep::Reserved);
    // From the first byte until the file is whole on the disk, a stop signal
    // waits: cut short, the file would hold the new bytes and the old tail.
    const HeldInterrupts held;
    const char* p = m_whole.data();
    for (std::size_t left = m_whole.size(); left > 0;) {
        const ssize_t written = RetryOnInterrupt([&] { return ::write(m_file, p, left); });
        if (written < 0) {
            Fail(Failure::CannotWrite, errno);
            return;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    ReachWriteStep(WriteStep::Written);
    const off_t length = static_cast<off_t>(m_whole.size());
    if (RetryOnInterrupt([&] { return ::ftruncate(m_file, length); }) != 0) {
        Fail(Failure::CannotWrite, errno);
        return;
    }
    ReachWriteStep(WriteStep::Truncated);
    if (RetryOnInterrupt([&] { return ::fsync(m_file); }) != 0) {
        Fail(Failure::CannotWrite, errno);
        return;
    }
    ReachWriteStep(WriteStep::Synced);
}

void NumberWriter::CloseFile()
{
    const int file = m_file;
    m_file = -1;
    // Linux releases the descriptor even when close(2) is interrupted, so it
    // is never called again; the bytes were flushed to the disk before.
    if (::close(file) != 0 && errno != EINTR)
        Fail(Failure::CannotWrite, errno);
}

int NumberWriter::Replace()
{
    // From its name to the rename a stop signal waits, so that the name is
    // not left behind.
    const HeldInterrupts held;
    if (m_unnamed) {
        if (!NameTemporary(m_file, m_target, m_temporary, m_record)) {
            Fail(Failure::CannotReplace, errno);
            return 0;
        }
        m_unnamed = false;
    }
    ReachWriteStep(WriteStep::TemporaryNamed);
    CloseFile();
    if (IsFailed())
        return 0;
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return errno;
    m_temporary.clear();
    ForgetTemporaryFile(m_record);
    m_record = -1;
    m_replacing = false;
    ReachWriteStep(WriteStep::Renamed);
    return 0;
}

void NumberWriter::WriteInPlaceFromTemporary(int renameError)
{
    // The finished temporary file, read back whole: the solution is small
    // beside what the run held (about 220 KB at order 10000).
    const int file = RetryOnInterrupt([&] { return ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC); });
    if (file < 0) {
        Fail(Failure::CannotReplace, renameError);
        return;
    }
    char block[1 << 14];
    for (;;) {
        const ssize_t got = RetryOnInterrupt([&] { return ::read(file, block, sizeof block); });
        if (got < 0) {
            ::close(file);
            Fail(Failure::CannotReplace, renameError);
            return;
        }
        if (got == 0)
            break;
        m_whole.append(block, static_cast<std::size_t>(got));
    }
    ::close(file);
    Discard();
    OpenInPlace();
    if (!IsFailed())
        WriteInPlace();
    if (m_file >= 0)
        CloseFile();
}

void NumberWriter::Close()
{
    if (m_sink != nullptr) {
        m_sink = nullptr;
        return;
    }
    if (m_file < 0)
        return Discard();
    if (m_inPlace && !IsFailed()) {
        WriteInPlace();
    } else if (!IsFailed() && Flush() && m_replacing) {
        ReachWriteStep(WriteStep::TemporaryWritten);
        if (RetryOnInterrupt([&] { return ::fsync(m_file); }) != 0)
            Fail(Failure::CannotWrite, errno);
        else
            ReachWriteStep(WriteStep::TemporarySynced);
    }
    if (!IsFailed() && m_replacing) {
        // A name that no rename can replace (a mount point, another file
        // system) is written in place instead, with what the temporary file
        // holds.
        if (const int error = Replace()) {
            if (IsUnrenamable(error))
                WriteInPlaceFromTemporary(error);
            else
                Fail(Failure::CannotReplace, error);
        }
    }
    if (m_file >= 0)
        CloseFile();
    Discard();
    m_buffer.reset();
    std::string().swap(m_whole);
}

} // namespace tarvex
