// What the fuzz targets share: reporting a broken property, files in memory,
// and a scratch folder. A target aborts on a broken property, which libFuzzer
// records as a finding and the replay of the corpus as a failed test.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define FUZZ_CHECK(condition, ...)                                                                        \
    do {                                                                                                  \
        if (!(condition)) {                                                                               \
            std::fprintf(stderr, "%s:%d: property broken: %s\n  ", __FILE__, __LINE__, #condition);        \
            std::fprintf(stderr, __VA_ARGS__);                                                            \
            std::fputc('\n', stderr);                                                                     \
            std::abort();                                                                                 \
        }                                                                                                 \
    } while (false)

namespace fuzz {

// A hash of an input's bytes (FNV-1a), which targets use to pick the costly
// paths for a fixed share of inputs whatever the corpus holds.
inline std::uint32_t InputHash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Printable form of a piece of text for a report.
inline std::string Printable(std::string_view text)
{
    std::string out;
    for (const char c : text.substr(0, 200)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return text.size() > 200 ? out + "..." : out;
}

// A file in memory holding bytes, open for reading and writing, named
// /proc/self/fd/N for as long as it lives: no disk, no clean-up.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes = {})
    {
        m_file = ::memfd_create("fuzz", MFD_CLOEXEC);
        FUZZ_CHECK(m_file >= 0, "memfd_create: %s", std::strerror(errno));
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_file, bytes.data() + done, bytes.size() - done);
            FUZZ_CHECK(n > 0, "write: %s", std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
        ::lseek(m_file, 0, SEEK_SET);
        m_name = "/proc/self/fd/" + std::to_string(m_file);
    }
    ~MemoryFile() { ::close(m_file); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const char* Name() const { return m_name.c_str(); }
    std::string Content() const
    {
        std::string content;
        char buffer[4096];
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(m_file, buffer, sizeof buffer, offset);
            FUZZ_CHECK(n >= 0, "pread: %s", std::strerror(errno));
            if (n == 0)
                return content;
            content.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
    }

private:
    int m_file = -1;
    std::string m_name;
};

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folderName)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(folderName.c_str());
    FUZZ_CHECK(folder != nullptr, "opendir: %s", std::strerror(errno));
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// The same names joined by blanks, for a report.
inline std::string Joined(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// A folder of the process's own, on tmpfs where there is one, made on the
// first call and removed, with what is left in it, at exit.
inline const std::string& ScratchFolder()
{
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string& path = *new std::string([] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/tarvex-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr, "mkdtemp: %s", std::strerror(errno));
        std::atexit([] {
            for (const std::string& name : Entries(path))
                ::unlink((path + "/" + name).c_str());
            ::rmdir(path.c_str());
        });
        return pattern;
    }());
    return path;
}

} // namespace fuzz
