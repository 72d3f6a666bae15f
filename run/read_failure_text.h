// The text where a read failed, as an error message shows it: the bytes made
// readable, the whole whitespace-separated word around them, and a hint at
// the likely cause (a decimal comma, commas between numbers, a header line,
// another encoding, ...). Pure functions over bytes, with no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvex {

// What a reader saw where a read failed.
struct ReadFailureSite {
    // The whitespace-separated word the failing read began in, or as much of
    // it as the reader had; the read began at word[readStart].
    std::string word;
    std::size_t readStart = 0;
    bool wordCutBefore = false; // the word began before word[0]
    bool wordCutAfter = false;  // the word goes on after its last byte here
    // The bytes from the word's start on, as far as the reader had them
    // (whitespace included): enough to tell text from binary data or UTF-16.
    std::string following;
    bool startsLine = false; // the word begins a line (or the content)
    bool firstRead = false;  // no number was read before in this file
    // Numbers read from the word before the failing read: 1 for the "4" of
    // "4,5", 0 when the read began the word.
    std::size_t numbersBefore = 0;
};

// Bytes as a message shows them: printable ASCII as it is, each character of
// valid UTF-8 beyond ASCII as <U+00A0>, any other byte as \xNN.
std::string ShowBytes(std::string_view bytes);

// What a message says after "...: " about the text where a read failed:
// the quoted text (and the whole word when the read began inside it), what
// the bytes are where that is not plain, and a hint after "; " where one
// fits. No final full stop.
std::string DescribeFailedText(const ReadFailureSite& site);

// The hint for the text a word goes on with right after a number that was
// read (site.word[site.readStart] on), put as a question: "a decimal
// comma?" after the "4" of "4,5". "" where no hint fits.
std::string LeftoverQuestion(const ReadFailureSite& site);

} // namespace tarvex
