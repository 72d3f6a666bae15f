#include "run/file_identity.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/xattr.h>
#include <unistd.h>

namespace tarvex {

namespace {

// The names of the extended attributes that list (a listxattr(2) call)
// gives, in a buffer of NUL-ended names; false when they cannot be had. A
// file system without extended attributes has none.
template <typename List>
bool AttributeNames(List list, std::vector<std::string>& names)
{
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> buffer(static_cast<std::size_t>(size));
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE)
            continue; // grew between the calls
        if (got < 0)
            return false;
        names.clear();
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(buffer.data() + at);
            at += names.back().size() + 1;
        }
        return true;
    }
}

bool CopyAttribute(const char* existing, const std::string& name, int file)
{
    for (;;) {
        const ssize_t size = ::getxattr(existing, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(existing, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        return got >= 0 && ::fsetxattr(file, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
    }
}

} // namespace

bool CopyFileIdentity(const char* existing, const struct stat& info, int file)
{
    // The owner first: changing it clears the set-user-ID and set-group-ID
    // bits, which the mode then sets again.
    if (::fchown(file, info.st_uid, info.st_gid) != 0 || ::fchmod(file, info.st_mode & 07777) != 0)
        return false;
    struct stat given;
    if (::fstat(file, &given) != 0 || given.st_uid != info.st_uid || given.st_gid != info.st_gid ||
        (given.st_mode & 07777) != (info.st_mode & 07777))
        return false; // a bit the system dropped silently
    std::vector<std::string> wanted, present;
    if (!AttributeNames([&](char* list, std::size_t size) { return ::listxattr(existing, list, size); }, wanted) ||
        !AttributeNames([&](char* list, std::size_t size) { return ::flistxattr(file, list, size); }, present))
        return false;
    for (const std::string& name : present) {
        bool keep = false;
        for (const std::string& w : wanted)
            keep = keep || w == name;
        if (!keep && ::fremovexattr(file, name.c_str()) != 0)
            return false;
    }
    for (const std::string& name : wanted)
        if (!CopyAttribute(existing, name, file))
            return false;
    return true;
}

} // namespace tarvex
