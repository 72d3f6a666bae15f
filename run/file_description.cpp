#include "run/file_description.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <unistd.h>

namespace tarvex {

namespace {

// The current folder, or "" when it cannot be had (removed, or too long).
std::string CurrentFolder()
{
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? std::string(folder.get()) : std::string();
}

} // namespace

int DescriptorNamed(const char* fileName)
{
    const std::string_view name = fileName;
    constexpr std::string_view kStreams[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int descriptor = 0; descriptor < 3; ++descriptor)
        if (name == kStreams[descriptor])
            return descriptor;
    for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (name.substr(0, folder.size()) != folder)
            continue;
        const std::string_view digits = name.substr(folder.size());
        int descriptor = -1;
        const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
        return !digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size() ? descriptor : -1;
    }
    return -1;
}

std::string DescribeName(const char* fileName)
{
    switch (DescriptorNamed(fileName)) {
    case 0: return "standard input";
    case 1: return "standard output";
    default: break;
    }
    std::string text = "\"";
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

std::string DescribeFile(const char* role, const char* fileName)
{
    const int descriptor = DescriptorNamed(fileName);
    return std::string(role) + " file " + (descriptor == 0 || descriptor == 1 ? "on " : "") + DescribeName(fileName);
}

} // namespace tarvex
