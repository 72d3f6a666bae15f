#include "run/same_file.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvex {

namespace {

// Links followed at most, as the kernel does.
constexpr int kMaxLinks = 40;

bool RegularFileStatus(const std::string& name, struct stat& info)
{
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Where a name that leads to no file yet would be created: symbolic links
// followed (a link to a file still to be made leads to that file), then the
// existing part of the path made absolute and resolved.
std::string ResolvedPath(std::string path)
{
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) == sizeof link)
            break;
        const std::string to(link, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        path = to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    // Made absolute first: a relative name none of whose parts exists yet
    // ("x.dat") would otherwise stay relative, and differ from "./x.dat",
    // whose "." does exist and resolves to the working folder.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? path : resolved.lexically_normal().string();
}

} // namespace

bool AreOneRegularFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return RegularFileStatus(a, first) && RegularFileStatus(b, second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool AreOneFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat first, second;
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists)
        return S_ISREG(first.st_mode) && S_ISREG(second.st_mode) && first.st_dev == second.st_dev &&
               first.st_ino == second.st_ino;
    // One exists and the other does not: two files.
    if (firstExists != secondExists)
        return false;
    return ResolvedPath(a) == ResolvedPath(b);
}

} // namespace tarvex
