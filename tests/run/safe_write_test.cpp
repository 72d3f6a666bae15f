// How the solution file is replaced, target by target: by a rename where the
// new file keeps everything its user sees of the old one, in place where it
// would not (another hard link, a folder that takes no new file, another
// owner), and not at all where it must not be (read-only) or cannot be (a
// file size limit, a full disk). Each case checks the bytes of every name
// afterwards, the metadata of the target (owner, group, mode, extended
// attributes with ACLs, and the inode where the file must stay the same),
// and the previous content on each failure. Every write runs in a child
// process, which takes the limit and, for some, the identity of a user who
// is not root (as root the test can make files of other owners).
#include "run/number_writer.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using Failure = tarvex::NumberWriter::Failure;

constexpr uid_t kNobody = 65534;
const std::string kPrevious = "previous\r\n";
// Lines of the solution: over 5 KB, more than a page, so that a file
// written in place needs blocks it does not have.
constexpr int kLines = 600;

std::string Solution()
{
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += std::to_string(i) + ".25\r\n";
    return text;
}

struct Outcome {
    Failure failure = Failure::None;
    int error = 0;
};

// Writes Solution() to name in a child process, as user (when set) and under
// a file size limit (when set).
Outcome WriteInChild(const std::string& name, std::optional<uid_t> user, std::optional<rlim_t> sizeLimit)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {Failure::CannotCreate, errno};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // SIGXFSZ keeps its default action: writing beyond the limit would
        // end the child, as it would end the dialog.
        if (sizeLimit) {
            const rlimit limit{*sizeLimit, *sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (user && (::setgroups(0, nullptr) != 0 || ::setresgid(*user, *user, *user) != 0 ||
                     ::setresuid(*user, *user, *user) != 0))
            ::_exit(2);
        Outcome outcome;
        {
            tarvex::NumberWriter writer(name.c_str());
            writer.SetPrecision(16);
            for (int i = 0; i < kLines; ++i) {
                writer.Write(i + 0.25);
                writer.WriteText("\n");
            }
            writer.Close();
            outcome = {writer.GetFailure(), writer.ErrorNumber()};
        }
        (void)!::write(channel[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(channel[1]);
    Outcome outcome{Failure::CannotCreate, -1};
    const bool got = ::read(channel[0], &outcome, sizeof outcome) == sizeof outcome;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writing child failed: " << status;
    return outcome;
}

// What a user sees of a file besides its bytes.
struct Metadata {
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;
};

Metadata MetadataOf(const std::string& name)
{
    Metadata m;
    struct stat info;
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    m.inode = info.st_ino;
    m.owner = info.st_uid;
    m.group = info.st_gid;
    m.mode = info.st_mode;
    char names[4096];
    const ssize_t length = ::listxattr(name.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = ::getxattr(name.c_str(), names + at, value, sizeof value);
        m.attributes[names + at] = std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    }
    return m;
}

// An access ACL (the kernel's binary form of system.posix_acl_access) that
// lets the user nobody read and write besides the usual entries.
std::string AclForNobody()
{
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

bool IsRoot() { return ::geteuid() == 0; }

// A folder of at most 64 KiB on tmpfs, mounted at name and filled up but for
// what one small file takes; false where mounting is not allowed.
bool MountFullTmpfs(const std::string& name)
{
    ::mkdir(name.c_str(), 0755);
    if (!IsRoot() || ::mount("tmpfs", name.c_str(), "tmpfs", 0, "size=64k") != 0)
        return false;
    TempFolder::Write(name + "/solution.dat", kPrevious);
    const int filler = ::open((name + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    return true;
}

// A file bind-mounted over solution.dat, as a container is given a file of
// its host (docker -v host.dat:/work/solution.dat); false where mounting is
// not allowed.
bool BindMountOverSolution()
{
    TempFolder::Write("host.dat", kPrevious);
    TempFolder::Write("solution.dat", "");
    return IsRoot() && ::mount("host.dat", "solution.dat", nullptr, MS_BIND, nullptr) == 0;
}

enum class Write { Replaced, InPlace, Refused };

struct TargetCase {
    const char* name;
    std::string target;                       // the name written
    std::function<bool()> prepare;            // makes the target; false: the case cannot be set up here
    std::optional<uid_t> user;                // writes as this user
    std::optional<rlim_t> sizeLimit;          // under this file size limit
    Write write;
    Outcome outcome;
    std::vector<std::string> sameFile;        // other names that must show the target's bytes afterwards
};

std::vector<TargetCase> Cases()
{
    auto plain = [](mode_t mode) {
        return [mode] {
            TempFolder::Write("solution.dat", kPrevious);
            return ::chmod("solution.dat", mode) == 0;
        };
    };
    auto hardLink = [] {
        TempFolder::Write("solution.dat", kPrevious);
        return ::link("solution.dat", "other.dat") == 0;
    };
    return {
        {"NewFile", "solution.dat", [] { return true; }, {}, {}, Write::Replaced, {}, {}},
        {"PlainFile", "solution.dat", plain(0640), {}, {}, Write::Replaced, {}, {}},
        {"SetGroupIdBit", "solution.dat", plain(02664), {}, {}, Write::Replaced, {}, {}},
        {"HardLink", "solution.dat", hardLink, {}, {}, Write::InPlace, {}, {"other.dat"}},
        {"FolderWithoutWritePermission",
         "locked/solution.dat",
         [] {
             ::mkdir("locked", 0755);
             TempFolder::Write("locked/solution.dat", kPrevious);
             return IsRoot() && ::chown("locked/solution.dat", kNobody, kNobody) == 0;
         },
         kNobody,
         {},
         Write::InPlace,
         {},
         {}},
        {"AnotherOwner",
         "open/solution.dat",
         [] {
             ::mkdir("open", 0777);
             ::chmod("open", 0777);
             TempFolder::Write("open/solution.dat", kPrevious);
             return IsRoot() && ::chmod("open/solution.dat", 0666) == 0;
         },
         kNobody,
         {},
         Write::InPlace,
         {},
         {}},
        {"Acl",
         "solution.dat",
         [] {
             TempFolder::Write("solution.dat", kPrevious);
             const std::string acl = AclForNobody();
             return ::setxattr("solution.dat", "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
         },
         {},
         {},
         Write::Replaced,
         {},
         {}},
        // The new file inherits the folder's default ACL, which the old
        // one, made before it was set, lacks: the ACL must go.
        {"FolderWithADefaultAcl",
         "inherits/solution.dat",
         [] {
             ::mkdir("inherits", 0755);
             TempFolder::Write("inherits/solution.dat", kPrevious);
             const std::string acl = AclForNobody();
             return ::setxattr("inherits", "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
         },
         {},
         {},
         Write::Replaced,
         {},
         {}},
        {"UserAttribute",
         "solution.dat",
         [] {
             TempFolder::Write("solution.dat", kPrevious);
             return ::setxattr("solution.dat", "user.origin", "lab", 3, 0) == 0;
         },
         {},
         {},
         Write::Replaced,
         {},
         {}},
        // No rename can replace a mount point: written in place, the host's
        // file shows the solution.
        {"BindMountedFile", "solution.dat", BindMountOverSolution, {}, {}, Write::InPlace, {}, {"host.dat"}},
        {"SymbolicLink",
         "link.dat",
         [] {
             TempFolder::Write("real.dat", kPrevious);
             return ::symlink("real.dat", "link.dat") == 0;
         },
         {},
         {},
         Write::Replaced,
         {},
         {}},
        {"ReadOnly", "solution.dat", plain(0444), {}, {}, Write::Refused, {Failure::CannotWrite, EACCES}, {}},
        {"FileSizeLimit", "solution.dat", plain(0644), {}, 1000, Write::Refused, {Failure::CannotWrite, EFBIG}, {}},
        {"FileSizeLimitInPlace",
         "solution.dat",
         hardLink,
         {},
         1000,
         Write::Refused,
         {Failure::CannotWrite, EFBIG},
         {"other.dat"}},
        {"FullDisk",
         "small/solution.dat",
         [] { return MountFullTmpfs("small"); },
         {},
         {},
         Write::Refused,
         {Failure::CannotWrite, ENOSPC},
         {}},
        {"FullDiskInPlace",
         "small/solution.dat",
         [] { return MountFullTmpfs("small") && ::link("small/solution.dat", "small/other.dat") == 0; },
         {},
         {},
         Write::Refused,
         {Failure::CannotWrite, ENOSPC},
         {"small/other.dat"}},
    };
}

class WriteTargets : public testing::TestWithParam<TargetCase> {};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

TEST_P(WriteTargets, KeepTheFileAndEverythingItsUserSees)
{
    const TargetCase& c = GetParam();
    TempFolder folder;
    // Other users may pass through the folder.
    ::chmod(folder.Path().c_str(), 0755);
    struct Unmount {
        ~Unmount()
        {
            ::umount2("small", MNT_DETACH);
            ::umount2("solution.dat", MNT_DETACH);
        }
    } unmount;
    if (!c.prepare())
        GTEST_SKIP() << "needs root (and for a small tmpfs or a bind-mounted file, the right to mount)";
    const bool existed = ::access(c.target.c_str(), F_OK) == 0;
    const Metadata before = existed ? MetadataOf(c.target) : Metadata{};
    const std::vector<std::string> entries = folder.Entries();

    const Outcome outcome = WriteInChild(c.target, c.user, c.sizeLimit);
    EXPECT_EQ(outcome.failure, c.outcome.failure);
    EXPECT_EQ(outcome.error, c.outcome.error) << std::strerror(outcome.error);

    const std::string expected = c.write == Write::Refused ? kPrevious : Solution();
    auto shown = [](const std::string& text) { return text.size() > 40 ? text.substr(0, 40) + "..." : text; };
    const std::string written = TempFolder::Read(c.target);
    EXPECT_TRUE(written == expected) << shown(written) << " instead of " << shown(expected);
    for (const std::string& other : c.sameFile) {
        const std::string seen = TempFolder::Read(other);
        EXPECT_TRUE(seen == expected) << other << ": " << shown(seen) << " instead of " << shown(expected);
    }
    EXPECT_EQ(folder.Entries(), c.write == Write::Refused || existed ? entries : std::vector<std::string>{
                                                                                        "solution.dat"});
    if (!existed)
        return;
    const Metadata after = MetadataOf(c.target);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.attributes, before.attributes);
    if (c.write == Write::Replaced)
        EXPECT_NE(after.inode, before.inode) << "the file was written in place";
    else
        EXPECT_EQ(after.inode, before.inode) << "the file was replaced";
    struct stat link;
    if (c.target == "link.dat") {
        ASSERT_EQ(::lstat("link.dat", &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, WriteTargets, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// A writer dropped without Close (an exception passing) leaves a file that
// would be written in place untouched.
TEST(WriteTargets, InPlaceWriterDroppedWithoutCloseChangesNothing)
{
    TempFolder folder;
    TempFolder::Write("solution.dat", kPrevious);
    ASSERT_EQ(::link("solution.dat", "other.dat"), 0);
    {
        tarvex::NumberWriter writer("solution.dat");
        for (int i = 0; i < 100000; ++i)
            writer.Write(i);
    }
    EXPECT_EQ(TempFolder::Read("solution.dat"), kPrevious);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"other.dat", "solution.dat"}));
}

} // namespace
