#include "run/file_description.h"

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace tarvex {

namespace {

bool NamesStream(const char* fileName, const char* device, char descriptor)
{
    const std::string name = fileName;
    return name == device || name == std::string("/dev/fd/") + descriptor ||
           name == std::string("/proc/self/fd/") + descriptor;
}

// The current folder, or "" when it cannot be had (removed, or too long).
std::string CurrentFolder()
{
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? std::string(folder.get()) : std::string();
}

} // namespace

std::string DescribeFile(const char* role, const char* fileName)
{
    std::string text = std::string(role) + " file";
    if (NamesStream(fileName, "/dev/stdin", '0'))
        return text + " on standard input";
    if (NamesStream(fileName, "/dev/stdout", '1'))
        return text + " on standard output";
    text += std::string(" \"") + fileName + "\"";
    if (fileName[0] != '/') {
        const std::string folder = CurrentFolder();
        if (!folder.empty())
            text += " in the folder \"" + folder + "\"";
    }
    return text;
}

} // namespace tarvex
