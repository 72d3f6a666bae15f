#include "run/number_reader.h"

#include "run/common_number.h"
#include "run/data_formats.h"
#include "run/file_description.h"
#include "run/interrupted_calls.h"
#include "run/number_conversion.h"
#include "run/number_pieces.h"
#include "run/number_scan.h"
#include "run/parallel_read.h"
#include "run/read_failure_text.h"

#include "core/elimination_blocking.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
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
// Bytes kept before the next one across a refill: the start of the word a
// failing read may begin inside of ("4,5" fails at the comma), for its
// message.
constexpr std::size_t kKeptBehind = 24;
// Bytes asked of each read(2) at least, for a small file (whose size may
// not tell its content: a file of /proc shows 0).
constexpr std::size_t kSmallestBlock = std::size_t{1} << 12;
// Bytes from the start of a failing read's word that its message looks at to
// tell text from binary data or UTF-16.
constexpr std::size_t kSampleLength = 64;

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
{
    // Standard input only: a program that names another descriptor's
    // /dev/fd/N gets what the system opens for it (for a regular file, the
    // file from its start, however often it is opened).
    const int descriptor = DescriptorNamed(fileName) == STDIN_FILENO ? STDIN_FILENO : -1;
    if (descriptor >= 0) {
        // The descriptor itself, sharing its position with the others that
        // refer to it; closing the reader leaves it open.
        m_file = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    } else {
        // O_NONBLOCK: a named pipe opens at once, without a writer.
        m_file = RetryOnInterrupt([&] { return ::open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    }
    if (m_file < 0) {
        m_errorNumber = errno;
        Fail(Failure::CannotOpen);
        return;
    }
    struct stat info {};
    if (::fstat(m_file, &info) != 0) {
        m_errorNumber = errno;
        Close();
        Fail(Failure::CannotOpen);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        m_errorNumber = EISDIR;
        Close();
        Fail(Failure::CannotOpen);
        return;
    }
    // Only a named pipe is read without blocking, until its writer comes
    // (AwaitWriter); a descriptor given keeps the flags its owner set.
    m_awaitWriter = descriptor < 0 && S_ISFIFO(info.st_mode);
    if (descriptor < 0 && !m_awaitWriter) {
        const int flags = ::fcntl(m_file, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_file, F_SETFL, flags & ~O_NONBLOCK);
    }
    // A pipe, a terminal or a socket delivers its bytes as a writer sends
    // them: a read takes what has arrived and waits for more only when it
    // cannot do without.
    m_stream = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
    m_regular = S_ISREG(info.st_mode);
    m_formatsUnlooked = descriptor >= 0 || !m_regular;
    std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (m_regular) {
        m_openedSize = size;
        m_openedTime = info.st_mtim;
        if (descriptor >= 0) {
            const off_t position = ::lseek(m_file, 0, SEEK_CUR);
            m_origin = position > 0 ? static_cast<std::uint64_t>(position) : 0;
            size -= std::min(size, m_origin);
        }
    }
    if (!m_stream)
        ::posix_fadvise(m_file, static_cast<off_t>(m_origin), 0, POSIX_FADV_SEQUENTIAL);
    // A small regular file needs no more buffer than its size (a file that
    // grows meanwhile is still read whole, in more refills).
    const bool small = m_regular && size < kBlockSize;
    AllocateBuffer(small ? std::max(static_cast<std::size_t>(size), kSmallestBlock) : kBlockSize);
}

void NumberReader::AllocateBuffer(std::size_t block)
{
    m_buffer.reset(new char[block + kKeptBehind + kLookAhead]);
    m_capacity = block + kKeptBehind + kLookAhead;
    m_base = m_next = m_end = m_buffer.get();
}

NumberReader::NumberReader(const char* content, std::size_t size)
{
    // The content is read where it lies, all of it at hand from the start:
    // no buffer, and no refill ever moves or copies it.
    static constexpr char kNoContent[] = "";
    m_base = m_next = content != nullptr ? content : kNoContent;
    m_end = m_next + size;
    // Nothing after the byte 0x1A is content.
    if (const void* stop = FindInParallel(m_next, size, kContentEndByte)) {
        m_textAfterEndByte = static_cast<const char*>(stop) + 1 < m_end;
        m_end = static_cast<const char*>(stop);
    }
    m_contentEnds = true;
}

NumberReader::NumberReader(std::unique_ptr<NumberSupply> supply, std::string problem, int file)
    : m_file(file), m_decoded(true), m_supply(std::move(supply))
{
    static constexpr char kNoContent[] = "";
    m_base = m_next = m_end = kNoContent;
    m_contentEnds = true;
    m_started = true;
    struct stat info {};
    if (m_file >= 0 && ::fstat(m_file, &info) == 0 && S_ISREG(info.st_mode)) {
        m_regular = true;
        m_openedSize = static_cast<std::uint64_t>(info.st_size);
        m_openedTime = info.st_mtim;
    }
    if (!problem.empty() || !m_supply) {
        m_failureText = std::move(problem);
        Fail(Failure::Refused);
        m_failureLine = 0;
    }
}

std::uint64_t NumberReader::ReadDecoded(double* targets, std::uint64_t count)
{
    const std::uint64_t left = m_state == State::Good && m_supply ? m_supply->Count() - m_nextNumber : 0;
    const std::uint64_t taken = std::min(count, left);
    if (taken > 0 && !m_supply->Fetch(targets, m_nextNumber, taken, m_errorNumber)) {
        Fail(Failure::CannotRead);
        m_failureLine = 0;
        return 0;
    }
    m_nextNumber += taken;
    m_numbersRead += taken;
    if (taken < count) {
        Fail(Failure::EndOfContent);
        m_failureLine = 0;
    }
    return taken;
}

std::optional<Matrix> NumberReader::TakeMatrix(int rows, int columns)
{
    const std::uint64_t count = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
    if (!m_decoded || m_state != State::Good || !m_supply || m_nextNumber != 0 || count == 0 ||
        m_supply->Count() != count)
        return std::nullopt;
    NumberArray all = m_supply->TakeAll();
    if (all.size() != count)
        return std::nullopt;
    m_nextNumber = count;
    m_numbersRead += count;
    return all.TakeMatrix(rows, columns);
}

bool NumberReader::Start()
{
    m_started = true;
    if (m_state != State::Good)
        return false;
    if (!(m_recogniseFormats ? ReadStart() : Refill()))
        return Fail(Failure::CannotRead);
    if (m_decoded)
        return m_state == State::Good;
    // Some editors start a UTF-8 file with a byte order mark. On a stream,
    // more bytes are waited for only while those there may begin one.
    while (m_stream && !m_contentEnds && static_cast<std::size_t>(m_end - m_next) < 3 &&
           std::memcmp(m_next, kByteOrderMark, static_cast<std::size_t>(m_end - m_next)) == 0) {
        if (!Refill(static_cast<std::size_t>(m_end - m_next) + 1))
            return Fail(Failure::CannotRead);
    }
    if (m_end - m_next >= 3 && std::memcmp(m_next, kByteOrderMark, 3) == 0) {
        m_next += 3;
        m_contentStart = 3;
    }
    return true;
}

bool NumberReader::ReadStart()
{
    // The buffer is empty yet. A stream is read once, for what has come,
    // and again only while that may begin another format's signature: its
    // writer may keep its end open after a short text.
    char* const start = m_buffer.get();
    char* end = start;
    bool ended = false;
    while (!ended && MayBecomeFormattedContent(std::string_view(start, static_cast<std::size_t>(end - start)))) {
        const long got = ReadSome(end, m_capacity - static_cast<std::size_t>(end - start));
        if (got < 0) {
            m_errorNumber = errno;
            return false;
        }
        ended = got == 0;
        end += got;
    }
    const std::string_view first(start, static_cast<std::size_t>(end - start));
    if (IsFormattedContent(first)) {
        DecodedNumbers decoded =
            DecodeFormattedStream(first, [this](char* into, std::size_t room) { return ReadSome(into, room); });
        m_buffer.reset();
        static constexpr char kNoContent[] = "";
        m_base = m_next = m_end = kNoContent;
        m_contentEnds = true;
        m_decoded = true;
        if (!decoded.problem.empty()) {
            m_failureText = std::move(decoded.problem);
            Fail(Failure::Refused);
            m_failureLine = 0;
        } else {
            m_supply = std::make_unique<DecodedSupply>(std::move(decoded.numbers));
        }
        return true;
    }
    // Text, up to a byte 0x1A, as a refill takes it.
    if (const void* stop = FindInParallel(start, first.size(), kContentEndByte)) {
        m_textAfterEndByte = static_cast<const char*>(stop) + 1 < end;
        end = static_cast<char*>(const_cast<void*>(stop));
        ended = true;
    }
    m_contentEnds = ended;
    m_next = start;
    m_end = end;
    return true;
}

bool NumberReader::AwaitWriter()
{
    m_awaitWriter = false;
    // POLLIN once bytes have come; POLLHUP once a writer that came after the
    // open has closed its end without writing. Neither while none has come.
    pollfd pipe{m_file, POLLIN, 0};
    const auto wait = [&](int milliseconds) {
        return RetryOnInterrupt([&] { return ::poll(&pipe, 1, milliseconds); });
    };
    int ready = wait(static_cast<int>(kWriterWaitNotice.count()));
    const bool told = ready == 0 && m_writerWait;
    if (told)
        m_writerWait(true);
    if (ready == 0)
        ready = wait(-1);
    const int error = errno;
    if (told)
        m_writerWait(false);
    if (ready < 0) {
        m_errorNumber = error;
        return false;
    }
    // From now on a read waits for the bytes, and ends at the writer's close.
    const int flags = ::fcntl(m_file, F_GETFL);
    if (flags < 0 || ::fcntl(m_file, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        m_errorNumber = errno;
        return false;
    }
    return true;
}

bool NumberReader::FileChanged()
{
    struct stat info {};
    if (!m_regular || m_file < 0 || ::fstat(m_file, &info) != 0)
        return false;
    m_changedSize = static_cast<std::uint64_t>(info.st_size);
    return m_changedSize != m_openedSize || info.st_mtim.tv_sec != m_openedTime.tv_sec ||
           info.st_mtim.tv_nsec != m_openedTime.tv_nsec;
}

bool NumberReader::CheckUnchanged()
{
    if (m_failure == Failure::Changed)
        return false;
    if (!FileChanged())
        return true;
    m_state = State::Failed;
    m_failure = Failure::Changed;
    return false;
}

NumberReader::~NumberReader() { Close(); }

void NumberReader::Close()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    m_buffer.reset();
    m_supply.reset();
    m_pieceBuffers.Release();
    m_base = m_next = m_end = nullptr;
    m_contentEnds = true;
}

bool NumberReader::Refill() { return Refill(kLookAhead); }

std::size_t NumberReader::MoveRest(char* destination)
{
    char* base = m_buffer.get();
    const std::size_t behind = std::min(kKeptBehind, static_cast<std::size_t>(m_next - base));
    const char* from = m_next - behind;
    const std::size_t kept = static_cast<std::size_t>(m_end - from);
    if (from != base) {
        m_lastDropped = from[-1];
        m_dropped += static_cast<std::uint64_t>(from - base);
    }
    if (destination != from)
        std::memmove(destination, from, kept);
    return behind;
}

bool NumberReader::Refill(std::size_t wanted)
{
    if (m_contentEnds || static_cast<std::size_t>(m_end - m_next) >= wanted)
        return true;
    char* const start = m_buffer.get() + MoveRest(m_buffer.get());
    char* end = start + (m_end - m_next);
    char* base = start;
    while (static_cast<std::size_t>(end - base) < wanted) {
        const long got = ReadSome(end, m_capacity - static_cast<std::size_t>(end - m_buffer.get()));
        if (got < 0) {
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
        if (const void* stop = FindInParallel(end, static_cast<std::size_t>(got), kContentEndByte)) {
            m_textAfterEndByte = static_cast<const char*>(stop) + 1 < end + got;
            end = static_cast<char*>(const_cast<void*>(stop));
            m_contentEnds = true;
            break;
        }
        end += got;
        // What a stream has sent so far is all there is to read now.
        if (m_stream)
            break;
    }
    m_next = base;
    m_end = end;
    return true;
}

long NumberReader::ReadSome(char* into, std::size_t room)
{
    if (m_awaitWriter && !AwaitWriter())
        return -1;
    if (m_regular && room >= 2 * kParallelReadPart)
        return ReadInParallel(m_file, into, room);
    for (;;) {
        const long got = RetryOnInterrupt([&] { return ::read(m_file, into, room); });
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return got;
        // A descriptor given that its owner made non-blocking (a socket of
        // an event loop): wait for its bytes here.
        pollfd stream{m_file, POLLIN, 0};
        if (RetryOnInterrupt([&] { return ::poll(&stream, 1, -1); }) < 0)
            return -1;
    }
}

bool NumberReader::Fail(Failure failure)
{
    m_state = State::Failed;
    if (m_failure != Failure::None)
        return false;
    // A file that changed while it was read explains any failure after its
    // opening better than the failure does: cut short, it ends early.
    if (failure != Failure::CannotOpen && FileChanged())
        failure = Failure::Changed;
    m_failure = failure;
    m_failureLine = m_lineFeeds + 1;
    if (failure == Failure::EndOfContent && m_lineFeeds > 0) {
        // The content's last line is the one of its last byte, not the empty
        // one after a final line end.
        const char last = m_end != m_base ? m_end[-1] : m_lastDropped;
        if (last == '\n' && m_next == m_end)
            --m_failureLine;
    }
    return false;
}

void NumberReader::KeepFailureSite(const char* text)
{
    const char* base = m_base;
    // The content starts after a byte order mark; the byte before the
    // buffer is whitespace for the word when nothing was dropped.
    const char* contentStart = m_dropped < m_contentStart ? base + (m_contentStart - m_dropped) : base;
    const char* first = text;
    while (first != contentStart && static_cast<std::size_t>(text - first) < kKeptBehind && !IsWhitespace(first[-1]))
        --first;
    // The byte before the word, or a line feed for the content's start.
    char before = '\n';
    if (first != contentStart)
        before = first[-1];
    else if (first == base && m_dropped > m_contentStart)
        before = m_lastDropped;
    const bool cutBefore = !IsWhitespace(before);
    const char* last = text;
    while (last != m_end && static_cast<std::size_t>(last - text) < kLookAhead && !IsWhitespace(*last))
        ++last;
    m_failureSite.word.assign(first, last);
    m_failureSite.readStart = static_cast<std::size_t>(text - first);
    m_failureSite.wordCutBefore = cutBefore;
    m_failureSite.wordCutAfter = last != m_end ? !IsWhitespace(*last) : !m_contentEnds && WordGoesOnAfterBuffer();
    m_failureSite.following.assign(first, std::min(m_end, first + kSampleLength));
    m_failureSite.startsLine = before == '\n' || before == '\r';
    m_failureSite.firstRead = m_numbersRead == 0;
    // The numbers read from the word before text, scanned again as the
    // reads took them: a message names the place where the word began. Of a
    // word cut before (longer than the bytes kept behind) the start is not
    // known, nor the reads its first part gave: a scan from the cut would
    // count wrongly, so the message names the failing read's own place.
    m_failureSite.numbersBefore = 0;
    for (const char* p = first; !cutBefore && p < text && m_failureSite.numbersBefore < m_numbersRead;) {
        const NumberScan scan = ScanNumber(p, m_end);
        if (scan.length == 0)
            break;
        p += scan.length;
        ++m_failureSite.numbersBefore;
    }
}

bool NumberReader::WordGoesOnAfterBuffer() const
{
    // The next byte tells, where it can be looked at without taking it: a
    // stream's may not have come yet.
    char next = 0;
    if (m_file < 0) {
        return false; // content in memory is all in the buffer
    } else if (m_stream) {
        return true;
    } else {
        int error = 0;
        if (ReadAt(m_file, &next, 1, FileOffset(Offset(m_end)), error) != 1)
            return error != 0; // the end of the file, or nothing known
    }
    return next != kContentEndByte && !IsWhitespace(next);
}

bool NumberReader::Read(double& target, std::string* text)
{
    if (Decoded())
        return ReadDecoded(&target, 1) == 1;
    if (!Started() || m_state != State::Good)
        return Fail(Failure::EndOfContent);
    for (;;) {
        m_next = SkipWhitespace(m_next, m_end, m_lineFeeds);
        if (m_next != m_end || m_contentEnds)
            break;
        if (!Refill())
            return Fail(Failure::CannotRead);
    }
    // A stream is not asked for more here: the bytes that have arrived may
    // already hold the whole number.
    if (!m_stream && !Refill())
        return Fail(Failure::CannotRead);
    if (m_next == m_end)
        return Fail(Failure::EndOfContent);

    // A common number in one pass, where the bytes at hand decide it.
    if (m_contentEnds || static_cast<std::size_t>(m_end - m_next) >= kNumberScanWindow) {
        std::size_t length;
        bool reachedEnd;
        if (ReadCommonNumber(m_next, m_end, target, length, reachedEnd)) {
            if (text)
                text->assign(m_next, length);
            m_next += length;
            if (reachedEnd)
                m_state = State::AtEnd;
            ++m_numbersRead;
            return true;
        }
    }

    NumberScan scan = ScanNumber(m_next, m_end);
    // Without the whole scan window at hand, the scan is only sure when a
    // character that ends the number has arrived (or the content has ended).
    for (;;) {
        const std::size_t available = static_cast<std::size_t>(m_end - m_next);
        if (m_contentEnds || available >= kNumberScanWindow || scan.length + (scan.gaveBack ? 1 : 0) < available)
            break;
        if (!Refill(available + 1))
            return Fail(Failure::CannotRead);
        scan = ScanNumber(m_next, m_end);
    }

    const char* first = m_next;
    if (scan.length != 0)
        target = NumberTextValue(first, first + scan.length);
    m_next += scan.length;
    if (scan.Fails()) {
        m_failureText = Quote(first, m_end);
        KeepFailureSite(first);
        // A text without a mantissa digit is no number, however long.
        return Fail(scan.hasMantissaDigit ? Failure::TooLong : Failure::NotANumber);
    }
    if (text)
        text->assign(first, scan.length);
    if (scan.reachedEnd)
        m_state = State::AtEnd;
    ++m_numbersRead;
    return true;
}

std::string NumberReader::TextRightAfter(ReadFailureSite& site)
{
    if (Decoded() || !Started() || m_state != State::Good || m_numbersRead == 0)
        return std::string();
    // A regular file or memory shows the bytes that follow; a stream only
    // those that have come, which include the one that ended the number.
    if (!m_stream && !Refill())
        return std::string();
    if (m_next == m_end || IsWhitespace(*m_next))
        return std::string();
    // (A stream's number may not have come whole: then it is not judged.)
    const NumberScan scan = ScanNumber(m_next, m_end);
    if (!scan.Fails() || (m_stream && !m_contentEnds && scan.reachedEnd))
        return std::string();
    const ReadFailureSite kept = m_failureSite;
    KeepFailureSite(m_next);
    site = m_failureSite;
    m_failureSite = kept;
    const std::string rest = site.word.substr(std::min(site.readStart, site.word.size()));
    return rest.size() > kQuoteLength ? rest.substr(0, kQuoteLength) + "..." : rest;
}

bool NumberReader::HoldsAnotherNumber()
{
    if (Decoded()) {
        double ignored = 0.0;
        return m_state == State::Good && m_nextNumber < m_supply->Count() && ReadDecoded(&ignored, 1) == 1;
    }
    if (!Started())
        return false;
    double ignored = 0.0;
    if (!m_stream || m_state != State::Good)
        return m_state == State::Good && Read(ignored);
    std::uint64_t lineFeeds = 0;
    const char* p = SkipWhitespace(m_next, m_end, lineFeeds);
    // Only the start of a number may have arrived: what there is of it is
    // scanned as if the content ended there.
    return p != m_end && !ScanNumber(p, m_end).Fails();
}

std::uint64_t NumberReader::ReadMany(double* targets, std::uint64_t count, const BulkOptions& options)
{
    std::uint64_t done = 0;
    if (Decoded())
        return ReadDecoded(targets, count);
    if (!Started())
        return done;
    // A regular file is read by the threads themselves, each its own
    // pieces, while there are enough numbers for that.
    while (done < count && m_state == State::Good && m_base != nullptr) {
        std::uint64_t irregularEnd = 0;
        if (!ReadFileSideBySide(targets + done, count - done, options, done, irregularEnd))
            break;
        while (done < count && m_state == State::Good && Offset(m_next) < irregularEnd) {
            if (!Read(targets[done]))
                return done;
            ++done;
        }
    }
    // A larger buffer only for many numbers (about a block's worth of short
    // ones): a small read keeps the reader's memory small.
    const std::size_t blockSize = std::max(options.blockSize, 2 * kLookAhead);
    if (m_buffer && m_capacity < blockSize && count >= blockSize / 64) {
        // A larger buffer, with what is left of the present one at its start.
        std::unique_ptr<char[]> larger(new char[blockSize + kKeptBehind]);
        const std::size_t kept = static_cast<std::size_t>(m_end - m_next);
        const std::size_t behind = MoveRest(larger.get());
        m_buffer = std::move(larger);
        m_base = m_buffer.get();
        m_capacity = blockSize + kKeptBehind;
        m_next = m_buffer.get() + behind;
        m_end = m_next + kept;
    }
    while (done < count && m_state == State::Good && m_base != nullptr) {
        // At least half a buffer (or the rest of the content); a block of it
        // cut after its last whitespace: what follows may be the start of a
        // number. Only the end of the content ends a number by itself.
        // A stream is read only when nothing of it is left: what has arrived
        // may hold all the numbers wanted.
        if (!Refill(m_stream ? 1 : m_capacity / 2))
            break; // Read reports the error at the right number
        const bool wholeRest = m_contentEnds && static_cast<std::size_t>(m_end - m_next) <= blockSize;
        const char* cut = wholeRest ? m_end : m_next + std::min(blockSize, static_cast<std::size_t>(m_end - m_next));
        if (!wholeRest) {
            while (cut != m_next && !IsWhitespace(cut[-1]))
                --cut;
        }
        if (cut == m_next) {
            // No whitespace in a whole block: one long text, read by Read.
            if (!Read(targets[done]))
                return done;
            ++done;
            continue;
        }
        std::uint64_t irregularEnd = 0;
        done += ReadRegion(targets + done, count - done, cut, options, irregularEnd);
        while (done < count && m_state == State::Good && Offset(m_next) < irregularEnd) {
            if (!Read(targets[done]))
                return done;
            ++done;
        }
    }
    for (; done < count; ++done)
        if (!Read(targets[done]))
            break;
    return done;
}

bool NumberReader::ReadFileSideBySide(double* targets, std::uint64_t count, const BulkOptions& options,
                                      std::uint64_t& done, std::uint64_t& irregularEnd)
{
    struct stat info {};
    if (m_file < 0 || !m_regular || m_contentEnds || ::fstat(m_file, &info) != 0)
        return false;
    const std::uint64_t start = Offset(m_next);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize <= FileOffset(start))
        return false;
    const std::uint64_t size = fileSize - m_origin; // of the content, from where the reader started
    if (m_bytesPerNumber == 0) {
        // The first bulk read: the text at hand tells how long its numbers are.
        const char* sampleEnd = m_end - m_next > (std::ptrdiff_t{1} << 16) ? m_next + (std::size_t{1} << 16) : m_end;
        std::uint64_t ignored = 0;
        const std::uint64_t tokens = CountTokens(m_next, sampleEnd, ignored);
        m_bytesPerNumber = tokens > 0 ? static_cast<double>(sampleEnd - m_next) / static_cast<double>(tokens) : 32.0;
    }
    PiecePlan plan;
    plan.minPiece = std::max<std::size_t>(options.minPiece, 1);
    // A piece and the numbers read from it stay in the thread's cache.
    plan.maxPiece = std::max(plan.minPiece, std::min(options.blockSize, static_cast<std::size_t>(Level2CacheBytes() / 4)));
    plan.expected = static_cast<std::uint64_t>(static_cast<double>(count) * m_bytesPerNumber * 1.02) + 1;
    plan.bytes = size - start;
    if (std::min(plan.expected, plan.bytes) < 2 * plan.minPiece)
        return false;
    PieceText text;
    text.file = m_file;
    text.offset = FileOffset(start);
    const SideBySideRead read = ReadSideBySide(text, plan, targets, count, MaxThreads(), m_pieceBuffers);
    if (read.stop == 0 && read.irregularEnd == 0)
        return false; // nothing regular here: Read decides
    if (read.numbers > 0)
        m_bytesPerNumber = static_cast<double>(read.stop) / static_cast<double>(read.numbers);
    m_lineFeeds += read.lineFeeds;
    m_numbersRead += read.numbers;
    done += read.numbers;
    irregularEnd = read.irregularEnd > read.stop ? start + read.irregularEnd : 0;
    if (!StandAt(start + read.stop))
        return true; // failed there, after the numbers read
    if (read.reachedEnd) {
        m_state = State::AtEnd;
        // As a reader that went there would, learn how the content ends.
        Refill();
    }
    return true;
}

bool NumberReader::StandAt(std::uint64_t offset)
{
    const std::size_t behind = static_cast<std::size_t>(std::min<std::uint64_t>(kKeptBehind, offset));
    const std::uint64_t from = offset - behind;
    char before = 0;
    int error = 0;
    // A read that comes short has met the end of a file cut short since
    // (Fail calls it Changed).
    if (from > 0 && ReadAt(m_file, &before, 1, FileOffset(from - 1), error) != 1)
        error = error != 0 ? error : EIO;
    if (error == 0 && ReadAt(m_file, m_buffer.get(), behind, FileOffset(from), error) != behind)
        error = error != 0 ? error : EIO;
    if (error == 0 && ::lseek(m_file, static_cast<off_t>(FileOffset(offset)), SEEK_SET) < 0)
        error = errno;
    if (error != 0) {
        m_errorNumber = error;
        return Fail(Failure::CannotRead);
    }
    if (from > 0)
        m_lastDropped = before;
    m_dropped = from;
    m_next = m_end = m_buffer.get() + behind;
    return true;
}

std::uint64_t NumberReader::ReadRegion(double* targets, std::uint64_t count, const char* cut, const BulkOptions& options,
                                       std::uint64_t& irregularEnd)
{
    const std::size_t bytes = static_cast<std::size_t>(cut - m_next);
    const std::size_t pieceLimit = std::max<std::size_t>(bytes / std::max<std::size_t>(options.minPiece, 1), 1);
    // A few pieces per thread, handed out as threads get free: a thread that
    // shares its processor then holds up the others less.
    const int threads = MaxThreads();
    const int pieces = static_cast<int>(std::min<std::size_t>(pieceLimit, 4 * static_cast<std::size_t>(threads)));

    if (pieces == 1) {
        // One thread: the numbers go straight to their targets.
        const PieceRead piece = ReadPiece(m_next, cut, m_end, targets, count);
        m_next = piece.stop;
        m_lineFeeds += piece.lineFeeds;
        m_numbersRead += piece.numbers;
        if (piece.reachedEnd)
            m_state = State::AtEnd;
        irregularEnd = piece.failed ? Offset(cut) : 0;
        return piece.numbers;
    }

    // Pieces side by side, as a file's (run/side_by_side_read.h), from the
    // buffer.
    PieceText text;
    text.first = m_next;
    text.last = cut;
    text.available = m_end;
    PiecePlan plan;
    plan.minPiece = std::max<std::size_t>(options.minPiece, 1);
    plan.maxPiece = (bytes + static_cast<std::size_t>(pieces) - 1) / static_cast<std::size_t>(pieces);
    plan.expected = bytes;
    plan.bytes = bytes;
    const SideBySideRead read = ReadSideBySide(text, plan, targets, count, threads, m_pieceBuffers);
    const char* const start = m_next;
    m_next += read.stop;
    m_lineFeeds += read.lineFeeds;
    m_numbersRead += read.numbers;
    if (read.reachedEnd)
        m_state = State::AtEnd;
    irregularEnd = read.irregularEnd > read.stop ? Offset(start) + read.irregularEnd : 0;
    return read.numbers;
}

} // namespace tarvex
