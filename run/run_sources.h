// Where a run's numbers come from and where its solutions go. Each is either
// a named file or bytes in memory that stand for a file of that name: the
// run reads and writes both through the same code, with the same checks in
// the same order and the same messages (which give the name). A program
// that holds the text already, a test or a fuzz target runs the whole run
// this way without a file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

class NumberReader;
class NumberWriter;

class NumberSource {
public:
    // The named file.
    explicit NumberSource(std::string fileName) : m_name(std::move(fileName)) {}
    // content, read as a regular file named fileName that holds those bytes
    // would be. The bytes must stay in place while the source is read.
    NumberSource(std::string fileName, std::string_view content)
        : m_name(std::move(fileName)), m_content(content), m_inMemory(true)
    {
    }

    const char* Name() const { return m_name.c_str(); }
    // A reader at the start of the numbers; one for a file that cannot be
    // opened has failed with CannotOpen.
    std::unique_ptr<NumberReader> Open() const;
    // The size in bytes of a regular file (content in memory is one), none
    // for a device, a pipe, standard input (also on a regular file), a file
    // that cannot be examined or a file of another format than text
    // (run/data_formats.h), whose size does not tell its count.
    std::optional<std::uint64_t> RegularSize() const;

private:
    std::string m_name;
    std::string_view m_content;
    bool m_inMemory = false;
};

class SolutionSink {
public:
    // The named file, replaced as NumberWriter replaces it.
    explicit SolutionSink(std::string fileName) : m_name(std::move(fileName)) {}
    // content receives the bytes that the named file would, in place of
    // what it held, once the run writes its solution. It must live as long
    // as the sink.
    SolutionSink(std::string fileName, std::string& content) : m_name(std::move(fileName)), m_content(&content) {}

    const char* Name() const { return m_name.c_str(); }
    // A writer of the solution (for content in memory: content emptied).
    std::unique_ptr<NumberWriter> Open() const;

private:
    std::string m_name;
    std::string* m_content = nullptr;
};

} // namespace tarvex
