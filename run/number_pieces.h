// Reading a piece of the readable content at once, for reading a file with
// several threads. A piece starts where a read could start (at the content's
// start, after whitespace, or where the last number ended) and ends after a
// whitespace byte or at the end of the content, so that no number's text
// crosses from one piece into the next. Pure functions over byte ranges.
#pragma once

#include "run/number_scan.h"

#include <cstddef>
#include <cstdint>

namespace tarvex {

// Whitespace-separated tokens in [first, last) when the byte before first
// counts as whitespace; adds the line feeds to lineFeeds. Most tokens are one
// number each, so this is how far the numbers of a piece reach.
std::uint64_t CountTokens(const char* first, const char* last, std::uint64_t& lineFeeds);

// The first whitespace byte in [first, last), or last.
const char* FindWhitespace(const char* first, const char* last);

// The outcome of reading a piece as successive reads would.
struct PieceRead {
    std::uint64_t numbers = 0;   // numbers read, at most the limit
    const char* stop = nullptr;  // after the last number read, or at the failing number
    std::uint64_t lineFeeds = 0; // line feeds in [first, stop)
    bool failed = false;         // the read at stop fails (not a number, or too long)
    bool reachedEnd = false;     // the last number read ends at the end of the content
};

// Reads numbers from [first, last) into values, up to limit of them, as
// NumberReader::Read would from a good reader standing at first: skipping
// whitespace, scanning each number by ScanNumber and converting it by
// NumberTextValue. Stops at the limit, at a failing read (not converted,
// nothing stored for it) or when only whitespace is left before last.
// available is the end of the bytes at hand: at least kNumberScanWindow bytes
// beyond any number's first byte in the piece, or the end of the content
// (contentEnds).
PieceRead ReadPiece(const char* first, const char* last, const char* available, double* values, std::uint64_t limit);

// ReadPiece with the same outcome, a decimal of the common forms (at most
// 19 digits, no exponent: what most matrix files hold) converted on a
// shorter path to the same bits.
PieceRead ReadDecimalPiece(const char* first, const char* last, const char* available, double* values,
                           std::uint64_t limit);

// ReadPiece for numbers that go in threes, ROW COLUMN VALUE (the entries of
// a sparse matrix), the one at first being the position-th of its three (0,
// 1 or 2): the same reads with the same outcome, a row's or column's whole
// number of up to 8 digits read on a short path, a value as ReadDecimalPiece
// reads it.
PieceRead ReadEntryPiece(const char* first, const char* last, const char* available, double* values,
                         std::uint64_t limit, unsigned position);

} // namespace tarvex
