#include "run/run_sources.h"

#include "run/data_formats.h"
#include "run/file_description.h"
#include "run/number_reader.h"
#include "run/number_writer.h"

#include <sys/stat.h>

namespace tarvex {

std::unique_ptr<NumberReader> NumberSource::Open() const
{
    // A regular file of another format than text is recognised as it is
    // opened.
    if (std::unique_ptr<NumberReader> formatted =
            m_inMemory ? OpenFormattedContent(m_content) : OpenFormattedFile(m_name.c_str()))
        return formatted;
    // (Empty content may have no address: the reader gets one all the same.)
    if (m_inMemory)
        return std::make_unique<NumberReader>(m_content.empty() ? "" : m_content.data(), m_content.size());
    // A stream or standard input is looked at as its first bytes come.
    auto reader = std::make_unique<NumberReader>(m_name.c_str());
    reader->RecogniseOtherFormats();
    return reader;
}

std::optional<std::uint64_t> NumberSource::RegularSize() const
{
    // A file of another format: its size does not tell its count.
    if (m_inMemory)
        return IsFormattedContent(m_content) ? std::nullopt : std::optional<std::uint64_t>(m_content.size());
    // Standard input is read from where it stands, once: no
    // size tells what is left in it, and it is never read again.
    if (DescriptorNamed(m_name.c_str()) == 0)
        return std::nullopt;
    struct stat info;
    if (::stat(m_name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || IsFormattedFile(m_name.c_str()))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::unique_ptr<NumberWriter> SolutionSink::Open() const
{
    if (m_content == nullptr)
        return std::make_unique<NumberWriter>(m_name.c_str());
    m_content->clear();
    return std::make_unique<NumberWriter>(*m_content);
}

} // namespace tarvex
