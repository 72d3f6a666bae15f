// The version information of a program as its resource script holds it.
#pragma once

#include <span>

namespace tarvex {

struct VersionString {
    const char* key;
    const char* value;
};

struct VersionInfo {
    unsigned short fileVersion[4];
    unsigned short productVersion[4];
    unsigned fileFlagsMask;
    unsigned fileFlags;
    unsigned fileOS;
    unsigned fileType;
    unsigned short language;
    unsigned short codePage;
    std::span<const VersionString> strings; // of the one block for language and code page
};

inline constexpr unsigned VOS__WINDOWS32 = 0x4;
inline constexpr unsigned VFT_APP = 0x1;

} // namespace tarvex
