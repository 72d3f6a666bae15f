#include "run/same_file.h"

#include <algorithm>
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

std::string Unchanged(const std::string& name) { return name; }

std::string SolutionFileClash(const std::string& matrix, const std::vector<std::string>& columns,
                              const std::vector<std::string>& solutions, std::string (*input)(const std::string&),
                              std::string (*output)(const std::string&))
{
    for (std::size_t j = 0; j < solutions.size(); ++j)
        if (solutions[j] != "-" && std::count(solutions.begin(), solutions.end(), solutions[j]) > 1)
            return "the solution file \"" + solutions[j] + "\" is given twice";
    // Nor may two names lead to one file (./x.dat, a link), and a solution
    // written over an input would replace what the run reads.
    for (std::size_t j = 0; j < solutions.size(); ++j) {
        const std::string solution = output(solutions[j]);
        for (std::size_t i = 0; i < j; ++i)
            if (AreOneFile(output(solutions[i]), solution))
                return "the solution files \"" + solutions[i] + "\" and \"" + solutions[j] + "\" are one file";
        if (AreOneRegularFile(input(matrix), solution))
            return "the solution file \"" + solutions[j] + "\" is the matrix file \"" + matrix + "\"";
        for (const std::string& column : columns)
            if (AreOneRegularFile(input(column), solution))
                return "the solution file \"" + solutions[j] + "\" is the column file \"" + column + "\"";
    }
    return std::string();
}

} // namespace tarvex
