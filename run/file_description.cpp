#include "run/file_description.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <unistd.h>

namespace tarvex {

namespace {

// Whether name is device or /dev/fd/N or /proc/self/fd/N for the descriptor.
bool NamesStream(std::string_view name, std::string_view device, char descriptor)
{
    const auto namesDescriptor = [&](std::string_view folder) {
        return name.size() == folder.size() + 1 && name.substr(0, folder.size()) == folder && name.back() == descriptor;
    };
    return name == device || namesDescriptor("/dev/fd/") || namesDescriptor("/proc/self/fd/");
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
    std::string text = role;
    text += " file";
    if (NamesStream(fileName, "/dev/stdin", '0'))
        return text + " on standard input";
    if (NamesStream(fileName, "/dev/stdout", '1'))
        return text + " on standard output";
    text += " \"";
    text += fileName;
    text += '"';
    if (fileName[0] != '/') {
        const std::string folder = CurrentFolder();
        if (!folder.empty()) {
            text += " in the folder \"";
            text += folder;
            text += '"';
        }
    }
    return text;
}

} // namespace tarvex
