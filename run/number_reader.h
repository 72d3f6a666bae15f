// NumberReader: reads decimal numbers one at a time from an input file, in
// blocks, with one number's worth of look-ahead kept across a refill.
#pragma once

#include "run/decoded_numbers.h"
#include "run/read_failure_text.h"
#include "run/side_by_side_read.h"

#include "core/matrix.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <time.h>

namespace tarvex {

class NumberReader {
public:
    enum class State { Good, AtEnd, Failed };
    // Why the reader failed.
    enum class Failure {
        None,
        CannotOpen,   // the file could not be opened (ErrorNumber says why)
        CannotRead,   // reading the file failed (ErrorNumber says why)
        EndOfContent, // no number left before the end of the readable content
        NotANumber,   // the text there is not a number
        TooLong,      // a number of more than kMaxNumberLength characters
        Changed,      // the regular file's size or modification time changed since it was opened
        Refused,      // a file of another format (run/data_formats.h) that cannot be taken (FailureText says why)
    };

    // Opens the named file for reading; nothing is read before the first
    // read. A file that cannot be opened (missing, a folder, access denied)
    // leaves the reader failed with CannotOpen; no file is ever created. A
    // UTF-8 byte order mark at the start is skipped. A pipe, FIFO, terminal,
    // socket or other device is read as its bytes arrive: a read waits for
    // more only while what has come cannot yet tell where its number ends,
    // so a writer may keep its end open.
    //
    // A name of standard input (/dev/stdin, /dev/fd/0, /proc/self/fd/0)
    // reads descriptor 0 as it is, from its present position: a socket, a
    // pipe, a terminal, or a file that others have already read part of.
    // (Opening the name again would fail for a socket and start a file from
    // its beginning.)
    //
    // A named pipe is opened without waiting for a writer, so that a program
    // may open the pipes of a run in any order; its first read waits for the
    // writer's first bytes (or for a writer that closes it at once), and
    // tells the writer-wait function when that wait has taken a second.
    explicit NumberReader(const char* fileName);
    // Reads the size bytes at content as the content of a file, exactly as a
    // file holding them would be read; they must stay in place while the
    // reader lives. (Tests and fuzzing read text without a file this way.)
    NumberReader(const char* content, std::size_t size);
    // Gives the numbers of a file of another format (run/data_formats.h)
    // from supply, as reads of them one after the other would; or, with a
    // problem (and no supply), is failed with Refused and the problem as its
    // FailureText. file (when not -1) is the open regular file they come
    // from, kept for CheckUnchanged and closed with the reader.
    NumberReader(std::unique_ptr<NumberSupply> supply, std::string problem, int file);
    ~NumberReader();
    NumberReader(const NumberReader&) = delete;
    NumberReader& operator=(const NumberReader&) = delete;

    // From the first read on, takes a stream or standard input whose first
    // bytes are those of a file of another format (run/data_formats.h) as
    // that file: read whole then, its numbers given as decoded, or failed
    // with Refused. Only as many bytes are waited for as tell the formats
    // from text; text keeps them. (A regular file named is looked at before
    // it is opened: OpenFormattedFile.) Call before the first read.
    void RecogniseOtherFormats() { m_recogniseFormats = m_formatsUnlooked; }

    // Called, on the reading thread, when the first read of a named pipe
    // has waited kWriterWaitNotice for a writer (waiting true), and once more
    // when its bytes or its end have come after that (waiting false).
    void SetWriterWait(std::function<void(bool waiting)> writerWait) { m_writerWait = std::move(writerWait); }
    static constexpr std::chrono::milliseconds kWriterWaitNotice{1000};

    // Reads the next number into target; returns false when the read fails.
    // A read that fails after taking characters still sets target from them;
    // one that fails before taking any leaves it unchanged. After the first
    // failure every read fails and leaves target unchanged. text, when not
    // null, receives the characters a successful read took.
    bool Read(double& target, std::string* text = nullptr);

    // Whether another number follows, found by reading at most that number
    // (which is used up). From a pipe, FIFO, terminal or socket only the bytes
    // already in the buffer are looked at, so that this never waits for a
    // writer that keeps its end open.
    bool HoldsAnotherNumber();

    // The text that goes on right after the last number read, without
    // whitespace between, where a read there would fail: ",5" after the "4"
    // of "4,5". Empty where whitespace, the end of the content or another
    // number follows. site receives the word, for a hint. From a stream only
    // the bytes already there are looked at. Nothing is used up.
    std::string TextRightAfter(ReadFailureSite& site);

    // How ReadMany splits its work; tests make the pieces small.
    struct BulkOptions {
        // Bytes read side by side at a time from the buffer (and buffered);
        // a regular file's pieces take at most this many each.
        std::size_t blockSize = std::size_t{8} << 20;
        std::size_t minPiece = std::size_t{64} << 10; // bytes a thread gets at least
    };
    // Reads up to count numbers into targets[0], targets[1], ... exactly as
    // count calls of Read would, and leaves the reader as they would (state,
    // failure, line, position for the next Read); returns how many succeeded.
    // When one fails, its target and those after it may have been written
    // with numbers from further on in the file (the run stops there anyway).
    // The text is split at whitespace into pieces that the core's threads
    // (core/thread_pool.h) read side by side (run/side_by_side_read.h): a
    // regular file's straight from the file, other input's from the
    // buffer; anything but one well-formed number per whitespace-separated
    // token (a failure, "1-2") is read by Read.
    std::uint64_t ReadMany(double* targets, std::uint64_t count, const BulkOptions& options);
    std::uint64_t ReadMany(double* targets, std::uint64_t count) { return ReadMany(targets, count, BulkOptions{}); }
    // The rows x columns matrix of all the numbers, row by row, when they
    // are exactly that many, none read yet, and decoded already into memory
    // of a matrix's kind (run/number_array.h): taken as they lie, without a
    // copy, the reader then standing after them as ReadMany of them would
    // leave it. Null otherwise, nothing read.
    std::optional<Matrix> TakeMatrix(int rows, int columns);
    // Whether a regular file still has the size and modification time it
    // had when it was opened; when not, the reader fails with Changed (also
    // after an earlier failure). For the run after its last number: those
    // read may mix old and new content. Any failure of a regular file's read
    // is Changed too when the file has changed by then (a file cut short
    // ends early, or fails to be read where it ended).
    bool CheckUnchanged();
    // The regular file's size when it was opened and when the change was
    // found, for Changed.
    std::uint64_t SizeWhenOpened() const { return m_openedSize; }
    std::uint64_t SizeWhenChanged() const { return m_changedSize; }
    // The regular file's modification time when it was opened.
    timespec ModifiedWhenOpened() const { return m_openedTime; }

    // Closes the file and releases the buffer; no read follows.
    void Close();

    // A pipe, FIFO, terminal, socket or other device: its bytes come as a
    // writer sends them, and a read may wait for them.
    bool IsStream() const { return m_stream; }
    State GetState() const { return m_state; }
    Failure GetFailure() const { return m_failure; }
    // errno of CannotOpen and CannotRead.
    int ErrorNumber() const { return m_errorNumber; }
    // Numbers read successfully so far.
    std::uint64_t NumbersRead() const { return m_numbersRead; }
    // The line (from 1) where the failed read stood.
    std::uint64_t FailureLine() const { return m_failureLine; }
    // A short, printable piece of the text where the read failed; for
    // Refused, what is wrong with the file. (A FailureLine of 0: the file
    // has no lines to name.)
    const std::string& FailureText() const { return m_failureText; }
    // A byte 0x1A ended the readable content with more bytes after it: the
    // likely cause of a file that ends early.
    bool TextAfterEndByte() const { return m_textAfterEndByte; }
    // The word where a NotANumber or TooLong read failed, for its message.
    const ReadFailureSite& FailureSite() const { return m_failureSite; }

private:
    // The first read's work: the byte order mark, and the wait of a named
    // pipe for its writer. False when it fails the reader.
    bool Started() { return m_started || Start(); }
    bool Start();
    // Whether the numbers come decoded from a supply; for a reader that
    // recognises other formats this takes the first bytes (Start).
    bool Decoded()
    {
        if (m_recogniseFormats && !m_started)
            Start();
        return m_decoded;
    }
    // Start's first read when other formats are recognised: the first bytes
    // in the buffer as text, or the whole content decoded. False when a read
    // fails.
    bool ReadStart();
    bool AwaitWriter();
    // Whether a regular file's size or modification time differ from those
    // at its opening (m_changedSize gets its size).
    bool FileChanged();
    // Makes at least `wanted` bytes (kLookAhead unless told) available at
    // m_next, or all that is left before the end of the readable content.
    // False on a read error.
    bool Refill();
    // A buffer for blocks of block bytes and the bytes kept around them.
    void AllocateBuffer(std::size_t block);
    // One read(2) of at most room bytes.
    long ReadSome(char* into, std::size_t room);
    bool Refill(std::size_t wanted);
    bool Fail(Failure failure);
    // Moves the unread bytes, and up to kKeptBehind before them, to
    // destination (the start of this or a new buffer); returns how many
    // bytes before the unread ones it moved.
    std::size_t MoveRest(char* destination);
    void KeepFailureSite(const char* text);
    // Whether the content goes on after the buffer's end with a byte that
    // is not whitespace (a stream is taken to).
    bool WordGoesOnAfterBuffer() const;
    // Offset in the file's content of a byte in the buffer, counted from
    // where the reader started.
    std::uint64_t Offset(const char* p) const { return m_dropped + static_cast<std::uint64_t>(p - m_base); }
    // Offset in the file of an offset in its content.
    std::uint64_t FileOffset(std::uint64_t offset) const { return m_origin + offset; }
    // Reads the numbers of [m_next, cut), a part of the buffer that ends
    // after whitespace or at the end of the content, in pieces side by side.
    // Stops at the first piece that holds anything but one number per token,
    // leaving the reader at its start and its end in irregularEnd.
    std::uint64_t ReadRegion(double* targets, std::uint64_t count, const char* cut, const BulkOptions& options,
                             std::uint64_t& irregularEnd);
    // Reads numbers of a regular file from the next byte on, in pieces side
    // by side that the threads read from the file themselves, when there are
    // enough of them for that; false when there are not (nothing is done).
    // Leaves the reader after the numbers read, as successive reads would,
    // with the offset up to which single reads must go on in irregularEnd.
    bool ReadFileSideBySide(double* targets, std::uint64_t count, const BulkOptions& options, std::uint64_t& done,
                            std::uint64_t& irregularEnd);
    // Makes the file's content from offset on the next to be read, the
    // buffer holding only the bytes kept behind it.
    bool StandAt(std::uint64_t offset);

    // Reads of up to count numbers from the supply; returns how many.
    std::uint64_t ReadDecoded(double* targets, std::uint64_t count);

    int m_file = -1;
    bool m_decoded = false; // the numbers come from m_supply, not from text
    std::unique_ptr<NumberSupply> m_supply;
    std::uint64_t m_nextNumber = 0;
    bool m_started = false;          // the first read has begun
    bool m_formatsUnlooked = false;  // a stream or standard input: no one looked at its first bytes
    bool m_recogniseFormats = false; // the first read looks for another format
    bool m_awaitWriter = false;      // a named pipe that may have no writer yet (opened without waiting)
    std::function<void(bool)> m_writerWait;
    std::uint64_t m_origin = 0;     // the file's position when the reader got it (a descriptor given)
    std::uint64_t m_openedSize = 0; // a regular file's size and modification time when opened
    timespec m_openedTime{};
    std::uint64_t m_changedSize = 0;
    State m_state = State::Good;
    Failure m_failure = Failure::None;
    int m_errorNumber = 0;
    std::unique_ptr<char[]> m_buffer; // a file's bytes (content in memory is read in place)
    const char* m_base = nullptr;     // start of the buffer's bytes: m_buffer's, or the content in memory
    std::size_t m_capacity = 0;       // bytes the buffer holds
    std::uint64_t m_dropped = 0;      // bytes of content before the buffer's start
    const char* m_next = nullptr;     // next byte a read sees
    const char* m_end = nullptr;      // end of the bytes in the buffer
    bool m_contentEnds = false;       // m_end is the end of the readable content
    bool m_stream = false;            // a pipe or device: reads take what has arrived
    bool m_textAfterEndByte = false;  // bytes follow the 0x1A that ended the content
    bool m_regular = false;           // a regular file: large reads go side by side (run/parallel_read.h)
    std::uint64_t m_contentStart = 0; // offset of the content, after any byte order mark
    char m_lastDropped = 0;           // the byte before the buffer's start
    std::uint64_t m_lineFeeds = 0;    // line feeds before m_next
    std::uint64_t m_numbersRead = 0;
    double m_bytesPerNumber = 0;      // of the numbers read in bulk so far (0: none yet)
    PieceBuffers m_pieceBuffers;      // the threads' buffers for reading a file side by side
    std::uint64_t m_failureLine = 0;
    std::string m_failureText;
    ReadFailureSite m_failureSite;
};

} // namespace tarvex
