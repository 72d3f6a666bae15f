// NumberWriter: writes numbers and text to the solution file, so that a
// failure leaves the previous solution file exactly as it was, and the file
// stays the file its user knows.
//
// A new file, or an existing one that a rename can replace without losing
// anything its user sees of it, is written to a temporary file in the same
// folder, unnamed where the file system allows (O_TMPFILE), which Close
// flushes to the disk, names and renames over the target once everything
// has been written. Any other existing file (a second hard link, a mount
// point, another owner, a group this process is not in, an attribute that
// cannot be copied, a folder that takes no new file) is written in place:
// the whole content is gathered in memory; Close locks the file against
// other writers, makes sure the disk has room for it (and the file size
// limit allows it) before the first old byte changes, then writes it over
// the old bytes, cuts the file to its new length and flushes it to the
// disk, holding stop signals from the first byte to the flush. A rename
// that finds the name cannot be replaced (EBUSY, EXDEV) falls back to the
// same write in place. (vim's backupcopy=auto decides alike.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvex {

class NumberWriter {
public:
    // Why the writer failed.
    enum class Failure {
        None,
        CannotCreate,  // the temporary file could not be created
        CannotWrite,   // the target is read-only or a folder, or a write, flush or close failed
        CannotReplace, // the finished file could not be renamed over the target
    };

    // Prepares to replace the named file. A symbolic link is followed, so the
    // file it points to is replaced and the link stays. An existing target
    // that is read-only (not writable for this process, or without any write
    // permission bit) or a folder fails the writer with CannotWrite; one that
    // is writable keeps its owner, group, permission bits, ACLs and extended
    // attributes, and its other hard links see the new content.
    explicit NumberWriter(const char* fileName);
    // Appends to sink the bytes a file would receive, as they are written,
    // with no file and no system call. (Tests and fuzzing check the output
    // without a file this way.)
    explicit NumberWriter(std::string& sink);
    // Removes the temporary file unless Close has renamed it: a writer that
    // is destroyed without Close (an exception passing) leaves the target as
    // it was.
    ~NumberWriter();
    NumberWriter(const NumberWriter&) = delete;
    NumberWriter& operator=(const NumberWriter&) = delete;

    // Significant digits for Write (at most 15 are written); 6 at the start.
    void SetPrecision(int precision) { m_precision = precision; }
    // Writes the text of value in the output number format.
    void Write(double value);
    // Writes text unchanged, except that each line feed becomes CR LF.
    void WriteText(const char* text);
    // Writes count bytes exactly as they are (a binary file's).
    void WriteBytes(const char* bytes, std::size_t count)
    {
        if (!IsFailed())
            Put(bytes, count);
    }
    // Writes out the buffer, flushes the file to the disk, closes it and
    // renames it over the target (or writes the file in place, as above). On
    // a failure the temporary file is removed; a file written in place is
    // left whole by a failure found before its first byte is written (a full
    // disk, the file size limit), and not by a later one (a write error).
    // With the interrupt handlers installed (run/interrupt_handlers.h), a
    // stop signal ends the process at once before the first byte over the
    // target, and after the target is whole when it comes later.
    void Close();

    bool IsFailed() const { return m_failure != Failure::None; }
    Failure GetFailure() const { return m_failure; }
    // errno of the failure.
    int ErrorNumber() const { return m_errorNumber; }

private:
    void Put(const char* bytes, std::size_t count);
    void MakeBuffer();
    bool Flush();
    void Fail(Failure failure, int errorNumber);
    void Discard();
    void OpenInPlace();
    bool LockInPlace();
    bool ReserveInPlace(std::size_t size);
    void WriteInPlace();
    void CloseFile();
    int Replace();
    void WriteInPlaceFromTemporary(int renameError);

    int m_file = -1;
    int m_precision = 6;
    Failure m_failure = Failure::None;
    int m_errorNumber = 0;
    std::string m_target;    // the file to replace, links followed
    std::string m_temporary; // the name of the file being written, empty when none (or not yet named)
    int m_record = -1;       // its record for removal on a signal
    bool m_replacing = false;         // m_file is a temporary file to rename over the target
    bool m_unnamed = false;           // which has no name yet (O_TMPFILE)
    std::unique_ptr<char[]> m_buffer; // made at the first write to a temporary file or descriptor
    std::size_t m_used = 0;
    std::uint64_t m_written = 0; // bytes given to the temporary file so far
    bool m_inPlace = false;  // the target itself is open, and is written at Close
    std::string m_whole;     // the whole content when written in place
    std::string* m_sink = nullptr; // receives the bytes instead of a file, when not null
};

} // namespace tarvex
