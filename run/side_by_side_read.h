// Reading many numbers of one text on several threads in one pass. The text
// is cut into pieces; each thread takes the next piece, gets its bytes (from
// memory, or from a regular file with pread(2) into a buffer of its own that
// stays in its cache), finds where its numbers begin and end, counts its
// tokens, learns from the pieces before it where its numbers go, and reads
// them into place. No thread waits for all the others between these steps:
// a piece waits only for the counts of the pieces before it, which are
// being counted at the same time.
//
// A piece boundary lies just after a whitespace byte, found at most
// kBoundarySearch bytes after the piece's nominal start, so that each piece
// can find its own boundaries from its own bytes. Where there is none (a
// text longer than that) or where a piece is not one well-formed number per
// token ("1-2", a failure), reading in bulk stops at that piece's start and
// the caller reads on one number at a time.
#pragma once

#include "run/number_pieces.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvex {

// Bytes after a nominal piece start searched for a whitespace byte: more
// than any well-formed number's text (kMaxNumberLength) with its separator.
inline constexpr std::size_t kBoundarySearch = 32;

// Where the pieces' bytes come from.
struct PieceText {
    // Text in memory: the pieces cover [first, last), which ends after a
    // whitespace byte or at the end of the content; the bytes up to
    // `available` are at hand (as NumberReader keeps them), the content
    // ending there when contentEnds.
    const char* first = nullptr;
    const char* last = nullptr;
    const char* available = nullptr;
    // Or a regular file, from byte `offset` on, to its end or its first
    // byte 0x1A (the end of the readable content).
    int file = -1;
    std::uint64_t offset = 0;
};

// How to cut the text.
struct PiecePlan {
    std::size_t minPiece = 1;    // bytes a piece holds at least
    std::size_t maxPiece = 1;    // and at most (a file's pieces fill buffers of this size)
    std::uint64_t expected = 0;  // bytes the wanted numbers are expected to take
    std::uint64_t bytes = 0;     // bytes of text there are at most (a file's size left)
};

// What reading in bulk did; offsets count from the start of the text.
struct SideBySideRead {
    std::uint64_t numbers = 0;      // numbers read into their targets
    std::uint64_t stop = 0;         // after the last number read, or where reading goes on one number at a time
    std::uint64_t lineFeeds = 0;    // line feeds before stop
    bool reachedEnd = false;        // the last number read ends at the end of the content
    std::uint64_t irregularEnd = 0; // when above stop: read one number at a time up to here, then in bulk again
};

struct PieceOutcome;

// Where numbers read side by side go when they are not to lie one after the
// other (a column-major file read into a row-major matrix, the entries of a
// sparse file): each piece's numbers are read into a buffer of its thread
// and handed here at once.
class NumberPlacement {
public:
    virtual ~NumberPlacement() = default;
    // Puts numbers [first, first + count) of the read, values[0 .. count),
    // in their places. Called from several threads at once, for ranges
    // that do not overlap; must not throw.
    virtual void Place(std::uint64_t first, const double* values, std::uint64_t count) = 0;
    // Reads a piece's numbers, the one at from numbered first: ReadPiece
    // (run/number_pieces.h), or a reading with the same outcome that knows
    // what the numbers are.
    virtual PieceRead Read(std::uint64_t first, const char* from, const char* last, const char* available,
                           double* values, std::uint64_t limit);
};

// Memory that reading side by side keeps from one call to the next, so that
// it is allocated once: per-thread buffers for the pieces of a file, and the
// arrays that describe a call's pieces (a small read plans a few pieces
// many times; under a sanitizer every allocation records a stack).
class PieceBuffers {
public:
    PieceBuffers();
    ~PieceBuffers();
    PieceBuffers(const PieceBuffers&) = delete;
    PieceBuffers& operator=(const PieceBuffers&) = delete;

    // At least `count` buffers of at least `size` bytes each.
    void Reserve(std::size_t count, std::size_t size);
    char* Buffer(std::size_t index) const { return m_buffers[index].get(); }
    std::size_t Count() const { return m_buffers.size(); }
    // Frees the buffers (the arrays are small).
    void Release();

    // At least `count` buffers of at least `size` numbers each, for the
    // numbers of pieces on their way to a NumberPlacement.
    void ReserveNumbers(std::size_t count, std::size_t size);
    double* Numbers(std::size_t index) const { return m_numbers[index].get(); }
    std::size_t NumbersCount() const { return m_numbers.size(); }

    // The arrays of one call's pieces: their nominal starts, outcomes and
    // states (room for at least `count` states).
    std::vector<std::uint64_t>& Starts() { return m_starts; }
    std::vector<PieceOutcome>& Outcomes() { return m_outcomes; }
    std::atomic<int>* States(std::size_t count);

private:
    std::vector<std::unique_ptr<char[]>> m_buffers;
    std::size_t m_size = 0;
    std::vector<std::unique_ptr<double[]>> m_numbers;
    std::size_t m_numbersSize = 0;
    std::vector<std::uint64_t> m_starts;
    std::vector<PieceOutcome> m_outcomes;
    std::unique_ptr<std::atomic<int>[]> m_states;
    std::size_t m_stateRoom = 0;
};

// Reads up to count numbers of the text into targets[0], targets[1], ...
// as successive NumberReader::Read calls standing at its start would, on up
// to `threads` threads, stopping early where the text is not regular (see
// above), where the content ends or where a file cannot be read (the
// caller's own read then meets the error at its place). Targets after those
// read may have been written. A file's pieces use buffers[0 .. threads).
SideBySideRead ReadSideBySide(const PieceText& text, const PiecePlan& plan, double* targets, std::uint64_t count,
                              int threads, PieceBuffers& buffers);
// The same with the numbers handed to placement instead, numbered from 0 at
// the text's start; those read by a piece that fails or is not regular may
// have been placed too.
SideBySideRead ReadSideBySide(const PieceText& text, const PiecePlan& plan, NumberPlacement& placement,
                              std::uint64_t count, int threads, PieceBuffers& buffers);

// For stress tests: a function that every thread reading pieces calls before
// each piece and around each publication of a piece's state (to hold it up
// there for a random while); null for none.
void SetPiecePauseForTesting(void (*pause)());

} // namespace tarvex
