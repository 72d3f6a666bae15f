#include "run/number_reader.h"

#include "run/number_conversion.h"
#include "run/number_scan.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvex {

namespace {

// Bytes asked of each read(2).
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
// Bytes kept available ahead of a number's first character: the whole scan
// window, and the piece of text an error message quotes.
constexpr std::size_t kLookAhead = 32;
static_assert(kLookAhead >= kNumberScanWindow);
// Characters of the text an error message quotes at most.
constexpr std::size_t kQuoteLength = 20;
static_assert(kQuoteLength < kLookAhead);

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Up to kQuoteLength bytes from first, stopping at whitespace; bytes that are
// not printable ASCII as \xNN; "..." when the text goes on.
std::string Quote(const char* first, const char* last)
{
    std::string quoted;
    const char* p = first;
    for (; p != last && !IsWhitespace(*p) && static_cast<std::size_t>(p - first) < kQuoteLength; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            quoted += static_cast<char>(c);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += hex[c >> 4];
            quoted += hex[c & 0xF];
        }
    }
    if (p != last && !IsWhitespace(*p))
        quoted += "...";
    return quoted;
}

} // namespace

NumberReader::NumberReader(const char* fileName)
    : m_buffer(new char[kBlockSize + kLookAhead])
{
    m_next = m_end = m_buffer.get();
    m_file = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (m_file < 0) {
        m_errorNumber = errno;
        Fail(Failure::CannotOpen);
        return;
    }
    struct stat info;
    if (::fstat(m_file, &info) == 0 && S_ISDIR(info.st_mode)) {
        m_errorNumber = EISDIR;
        Close();
        Fail(Failure::CannotOpen);
        return;
    }
    ::posix_fadvise(m_file, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!Refill()) {
        Fail(Failure::CannotRead);
        return;
    }
    // Some editors start a UTF-8 file with a byte order mark.
    if (m_end - m_next >= 3 && std::memcmp(m_next, kByteOrderMark, 3) == 0)
        m_next += 3;
}

NumberReader::~NumberReader() { Close(); }

void NumberReader::Close()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    m_buffer.reset();
    m_next = m_end = nullptr;
    m_contentEnds = true;
}

bool NumberReader::Refill()
{
    if (m_contentEnds || static_cast<std::size_t>(m_end - m_next) >= kLookAhead)
        return true;
    char* base = m_buffer.get();
    const std::size_t kept = static_cast<std::size_t>(m_end - m_next);
    if (m_next != base) {
        m_lastDropped = m_next[-1];
        std::memmove(base, m_next, kept);
    }
    char* end = base + kept;
    while (static_cast<std::size_t>(end - base) < kLookAhead) {
        const ssize_t got = ::read(m_file, end, kBlockSize + kLookAhead - static_cast<std::size_t>(end - base));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_errorNumber = errno;
            m_next = base;
            m_end = end;
            return false;
        }
        if (got == 0) {
            m_contentEnds = true;
            break;
        }
        // Nothing after the byte 0x1A is content.
        if (const void* stop = std::memchr(end, kContentEndByte, static_cast<std::size_t>(got))) {
            end = static_cast<char*>(const_cast<void*>(stop));
            m_contentEnds = true;
            break;
        }
        end += got;
    }
    m_next = base;
    m_end = end;
    return true;
}

bool NumberReader::Fail(Failure failure)
{
    m_state = State::Failed;
    if (m_failure != Failure::None)
        return false;
    m_failure = failure;
    m_failureLine = m_lineFeeds + 1;
    if (failure == Failure::EndOfContent && m_lineFeeds > 0) {
        // The content's last line is the one of its last byte, not the empty
        // one after a final line end.
        const char last = m_end != m_buffer.get() ? m_end[-1] : m_lastDropped;
        if (last == '\n' && m_next == m_end)
            --m_failureLine;
    }
    return false;
}

bool NumberReader::Read(double& target)
{
    if (m_state != State::Good)
        return Fail(Failure::EndOfContent);
    for (;;) {
        m_next = SkipWhitespace(m_next, m_end, m_lineFeeds);
        if (m_next != m_end || m_contentEnds)
            break;
        if (!Refill())
            return Fail(Failure::CannotRead);
    }
    if (!Refill())
        return Fail(Failure::CannotRead);
    if (m_next == m_end)
        return Fail(Failure::EndOfContent);

    const char* text = m_next;
    const NumberScan scan = ScanNumber(text, m_end);
    if (scan.length != 0)
        target = NumberTextValue(text, text + scan.length);
    m_next += scan.length;
    if (scan.Fails()) {
        m_failureText = Quote(text, m_end);
        return Fail(scan.length == kNumberScanWindow ? Failure::TooLong : Failure::NotANumber);
    }
    if (scan.reachedEnd)
        m_state = State::AtEnd;
    ++m_numbersRead;
    return true;
}

} // namespace tarvex
